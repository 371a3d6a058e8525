#pragma once

#include <QWidget>

#include "Components/Symbol.h"

namespace lumenvale {

class TintedLabel;

// The title of a settings section: its symbol and its text, in the section-header font and the secondary
// colour.
class SectionHeader : public QWidget {
    Q_OBJECT

public:
    SectionHeader(const QString& title, Symbol icon, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    SymbolView* icon() const { return icon_; }

private:
    SymbolView* icon_;
    TintedLabel* label_;
};

}  // namespace lumenvale
