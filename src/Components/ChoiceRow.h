#pragma once

#include <QAbstractButton>

#include "Components/Symbol.h"

class QBoxLayout;
class QHBoxLayout;

namespace lumenvale {

// One row of a choice list: a mark (a filled check in the accent colour on the chosen row, an empty circle
// in grey on the others) beside the row's content. The whole rectangle of the row takes the click, its
// empty space included, and a click is reported also on the row already chosen.
class ChoiceRow : public QAbstractButton {
    Q_OBJECT

public:
    // `markSize` in pixels; `spacing` between the mark and the content.
    ChoiceRow(int markSize, int spacing, Qt::Alignment markAlignment, QWidget* parent = nullptr);

    bool isMarked() const { return marked_; }
    void setMarked(bool marked);
    SymbolView* mark() const { return mark_; }
    // The content's layout, beside the mark; a stretch after it keeps the content leading.
    QHBoxLayout* contentLayout() const { return content_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool marked_ = false;
    SymbolView* mark_;
    QHBoxLayout* content_;
};

}  // namespace lumenvale
