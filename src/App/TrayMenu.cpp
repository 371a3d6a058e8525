/*
 * Keeps a QMenu in step with a list of menu rows. render keeps only the visible rows, compares
 * their keys with the rows last drawn, and either rebuilds every action or updates the changed
 * ones in place. shown_ and actions_ stay index-aligned: actions_[i] is the action drawn for
 * shown_[i]. An event filter on the menu lets an open menu fire its items' shortcuts itself.
 */
#include "App/TrayMenu.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

#include "App/MenuRowStyle.h"

namespace lumenvale {
namespace {

QString textOf(const MenuRow& row) {
    if (row.kind == MenuRowKind::progress) {
        // A progress row has no text of its own: its bar is drawn as text, and a missing value
        // draws as zero.
        return progressBarText(row.progress.value_or(0));
    }
    return QString::fromStdString(row.text);
}

// Only the keys are compared, in order. Rows whose texts, icons or states differ still count as
// the same, which is what lets render update their actions in place.
bool sameRows(const std::vector<MenuRow>& a, const std::vector<MenuRow>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key) {
            return false;
        }
    }
    return true;
}

}  // namespace

TrayMenu::TrayMenu() : menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName(QStringLiteral("trayMenu"));
    menu_->installEventFilter(this);
}

TrayMenu::~TrayMenu() = default;

void TrayMenu::render(const std::vector<MenuRow>& rows) {
    std::vector<MenuRow> shown;
    for (const MenuRow& row : rows) {
        if (row.visible) {
            shown.push_back(row);
        }
    }
    // Rebuilds when keys were added, removed or reordered, or when there is not one action for
    // each shown row.
    if (!sameRows(shown, shown_) || actions_.size() != shown.size()) {
        rebuild(shown);
        return;
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // A QPointer turns null once Qt deletes its action, and that row is skipped. Rows equal to
        // the last drawn ones are left alone, and the old row goes to update so it can skip
        // unchanged icons and shortcuts.
        if (actions_[i] && !(shown[i] == shown_[i])) {
            update(actions_[i], shown[i], &shown_[i]);
        }
    }
    // Stored only after the loop, because update reads the previous rows through shown_.
    shown_ = std::move(shown);
}

// Qt matches the shortcuts of a menu's actions only through a window the menu belongs to, which a tray
// menu has not; and while it is open it holds the keyboard, so the global lock hotkey cannot fire either.
// The open menu answers its items' shortcuts itself.
bool TrayMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == menu_.get() && event->type() == QEvent::KeyPress) {
        // The key and its modifiers form one sequence. Only an enabled action with a shortcut that
        // matches exactly fires, and the first such action in menu order wins.
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (QAction* action : menu_->actions()) {
            if (action->isEnabled() && !action->shortcut().isEmpty() &&
                action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
                // The menu closes before the action triggers, so the action's work runs with the
                // menu gone. Returning true consumes the key.
                menu_->close();
                action->trigger();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void TrayMenu::rebuild(const std::vector<MenuRow>& shown) {
    // clear deletes the old actions; actions_ is emptied along with it and refilled in row order.
    menu_->clear();
    actions_.clear();
    for (const MenuRow& row : shown) {
        QAction* action = nullptr;
        if (row.kind == MenuRowKind::divider) {
            action = menu_->addSeparator();
        } else {
            action = menu_->addAction(QString());
            update(action, row, nullptr);
            const MenuCommand command = row.command;
            // Rows with no command get no connection. The command is captured by value, so the
            // lambda does not depend on the row outliving the call.
            if (command != MenuCommand::none) {
                connect(action, &QAction::triggered, this, [this, command] { emit commandChosen(command); });
            }
        }
        // Every action gets the row key's name as its object name, separators included.
        action->setObjectName(
            QString::fromUtf8(name(row.key).data(), static_cast<int>(name(row.key).size())));
        actions_.emplace_back(action);
    }
    shown_ = shown;
}

void TrayMenu::update(QAction* action, const MenuRow& row, const MenuRow* before) {
    const QString text = textOf(row);
    if (action->text() != text) {
        action->setText(text);
    }
    // Rows without a command (texts, progress) are drawn as disabled items: the secondary look of menus.
    const bool enabled = row.enabled && row.command != MenuCommand::none;
    if (action->isEnabled() != enabled) {
        action->setEnabled(enabled);
    }
    // before is null on a rebuild, so a new action always gets its icon and shortcut. After that,
    // only a change in symbol, colour or shortcut sets them again. The icon is drawn with the
    // menu's palette at that moment.
    if (!before || before->symbol != row.symbol || before->color != row.color) {
        action->setIcon(menuRowIcon(row, menu_->palette()));
    }
    if (!before || before->shortcut != row.shortcut) {
        // The row's shortcut text is parsed in portable form; an empty string leaves the action
        // without a shortcut.
        action->setShortcut(QKeySequence(QString::fromStdString(row.shortcut), QKeySequence::PortableText));
    }
}

}  // namespace lumenvale
