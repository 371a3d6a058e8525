#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

#include "App/MenuBarContentModel.h"

class QAction;
class QMenu;

namespace lumenvale {

// Draws the menu's shown rows into a QMenu, the tray's context menu. While the rows stay the same ones
// (the countdown ticking, a text changing language) their actions are updated in place, so that a menu
// that is open, or exported to a panel, keeps its items; otherwise it is rebuilt.
class TrayMenu final : public QObject {
    Q_OBJECT
public:
    TrayMenu();
    ~TrayMenu() override;

    QMenu* menu() const { return menu_.get(); }
    void render(const std::vector<MenuRow>& rows);

signals:
    void commandChosen(lumenvale::MenuCommand command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild(const std::vector<MenuRow>& shown);
    void update(QAction* action, const MenuRow& row, const MenuRow* before);

    std::unique_ptr<QMenu> menu_;
    std::vector<MenuRow> shown_;
    std::vector<QPointer<QAction>> actions_;
};

}  // namespace lumenvale
