#include "Components/MenuPicker.h"

#include <QWheelEvent>

namespace lumenvale {

MenuPicker::MenuPicker(QWidget* parent) : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void MenuPicker::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();  // on to the page around it
        return;
    }
    QComboBox::wheelEvent(event);
}

}  // namespace lumenvale
