#pragma once

#include <QAbstractButton>

class QHBoxLayout;

namespace lumenvale {

// A row that leads to another page: its whole rectangle takes the click, the empty space between its
// children included; Space and Return activate it when it has the focus. It draws no frame of its own (a
// plain button): the widgets in `rowLayout()` are its look, and they let every click through to the row.
class NavigationLinkRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit NavigationLinkRow(QWidget* parent = nullptr);

    QHBoxLayout* rowLayout() const { return layout_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A title that wraps makes the row taller.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    QHBoxLayout* layout_;
};

}  // namespace lumenvale
