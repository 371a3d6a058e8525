/*
 * Turns the root's alert into a message box. Each alert button becomes a box button with a mapped
 * role, and its action is remembered next to it. `finished_` makes sure that at most one
 * `answered` signal goes out, whether from a click, from any other way of closing, or never at all
 * after `dismissQuietly`.
 */
#include "App/RootAlertBox.h"

#include <QAbstractButton>
#include <QPushButton>

#include <utility>
#include <vector>

#include "App/SymbolIcons.h"

namespace lumenvale {
namespace {

// `none` and any role not listed become `AcceptRole`.
QMessageBox::ButtonRole roleOf(ButtonRole role) {
    switch (role) {
        case ButtonRole::cancel:
            return QMessageBox::RejectRole;
        case ButtonRole::destructive:
            return QMessageBox::DestructiveRole;
        case ButtonRole::none:
            break;
    }
    return QMessageBox::AcceptRole;
}

}  // namespace

RootAlertBox::RootAlertBox(const Alert& alert) : alert_(alert) {
    setObjectName(QStringLiteral("rootAlert"));
    setWindowTitle(QStringLiteral("Lumenvale"));
    setWindowIcon(applicationIcon());
    // Closing this box does not count toward quitting the app when its last window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setIcon(QMessageBox::Warning);
    setText(QString::fromStdString(alert.title));
    if (alert.message) {
        setInformativeText(QString::fromStdString(*alert.message));
    }
    // The label, role and action are copied into the buttons and the lambda, so the signal does
    // not depend on `alert` once the constructor returns.
    std::vector<std::pair<QAbstractButton*, std::optional<AppFeature::AlertAction>>> actions;
    for (const auto& button : alert.buttons) {
        actions.emplace_back(addButton(QString::fromStdString(button.label), roleOf(button.role)),
                             button.action);
    }
    if (alert.buttons.empty()) {
        // This Ok button is not in `actions`: clicking it matches nothing in `buttonClicked`, and
        // the `finished` handler then sends the dismissal.
        addButton(QMessageBox::Ok);
    }
    // A button (Escape picks the cancel one) answers with its action; any other way out is the dismissal.
    connect(this, &QMessageBox::buttonClicked, this, [this, actions](QAbstractButton* clicked) {
        // Once `finished_` is set by the first match, the `finished` handler that follows sends
        // nothing more.
        for (const auto& [button, action] : actions) {
            if (button == clicked && !finished_) {
                finished_ = true;
                emit answered(action);
            }
        }
    });
    connect(this, &QDialog::finished, this, [this] {
        if (!finished_) {
            finished_ = true;
            emit answered(std::nullopt);
        }
    });
}

void RootAlertBox::dismissQuietly() {
    // The flag is set before hiding, so a `finished` signal that comes later sends no answer.
    finished_ = true;
    hide();
}

}  // namespace lumenvale
