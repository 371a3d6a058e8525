#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace lumenvale {

// The scrolling column of a settings page: its content stacked with `spacing` between items and `margin`
// of space on every side, under the page's own background. The vertical scroll bar shows when the content
// is taller than the page and sits in the right margin, so the content keeps its place and width whether
// the bar shows or not: the cards of every page line up at the same distance from both edges.
class ScrollingColumn : public QScrollArea {
    Q_OBJECT

public:
    ScrollingColumn(int margin, int spacing, QWidget* parent = nullptr);

    // Where the page's items go.
    QVBoxLayout* columnLayout() const { return column_; }
    QWidget* column() const { return widget(); }

private:
    void placeScrollBar();

    int margin_;
    QVBoxLayout* column_;
};

}  // namespace lumenvale
