#pragma once

#include <QWidget>

#include <vector>

#include "App/MenuBarContentModel.h"

class QVBoxLayout;

namespace lumenvale {

// The menu's rows in a small window of their own: what a second start of the app brings forward, and
// the way to the menu on desktops without a tray.
class MenuWindow final : public QWidget {
    Q_OBJECT
public:
    MenuWindow();

    void render(const std::vector<MenuRow>& rows);
    // Shows the window, raised and activated.
    void bringForward();

signals:
    void commandChosen(lumenvale::MenuCommand command);

private:
    void rebuild(const std::vector<MenuRow>& shown);
    void update(QWidget* widget, const MenuRow& row);

    QVBoxLayout* layout_;
    std::vector<MenuRow> shown_;
    std::vector<QWidget*> widgets_;
};

}  // namespace lumenvale
