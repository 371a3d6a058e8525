#pragma once

#include <QFont>
#include <QWidget>

#include "Components/Symbol.h"
#include "Components/SystemColor.h"

namespace lumenvale {

class TintedLabel;

// A symbol and a text side by side, centred vertically, in one colour: the message rows of the settings
// views (errors, warnings, checks).
class SymbolTextRow : public QWidget {
    Q_OBJECT

public:
    enum class Placement { leading, centred };

    SymbolTextRow(Symbol symbol, int symbolSize, ColorFunction tint, const QFont& font, int spacing,
                  Placement placement, QWidget* parent = nullptr);

    SymbolView* symbolView() const { return symbol_; }
    TintedLabel* label() const { return label_; }

    void setTint(ColorFunction tint);
    void setText(const QString& text);

private:
    SymbolView* symbol_;
    TintedLabel* label_;
};

}  // namespace lumenvale
