#pragma once

#include <QComboBox>

namespace lumenvale {

// A picker in the menu style. Over a scrolling page the mouse wheel scrolls the page, not the choice: the
// picker takes a wheel notch as a choice only while it has the keyboard focus, and a click or Tab gives it
// the focus, never the wheel itself.
class MenuPicker : public QComboBox {
    Q_OBJECT

public:
    explicit MenuPicker(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace lumenvale
