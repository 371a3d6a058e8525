/*
 * Shows the owner check's prompt without blocking: `open` returns at once and the result arrives
 * through signals. Info and error prompts become a message box that deletes itself on close, and
 * `answer` is not called for them. Other kinds become a text input dialog, hidden input for
 * `secret`, whose result goes to `answer`.
 */
#include "App/OwnerPasswordPrompt.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>

#include <memory>

namespace lumenvale {

void showOwnerPrompt(const OwnerPrompt& prompt, std::function<void(std::optional<std::string>)> answer) {
    const QString reason = QString::fromStdString(prompt.reason);
    const QString message = QString::fromStdString(prompt.message);
    if (prompt.kind == OwnerPrompt::Kind::info || prompt.kind == OwnerPrompt::Kind::error) {
        auto* box = new QMessageBox(
            prompt.kind == OwnerPrompt::Kind::error ? QMessageBox::Warning : QMessageBox::Information,
            QStringLiteral("Lumenvale"), message);
        // Neither dialog has a parent; `WA_DeleteOnClose` frees it once it closes, together with
        // the connected lambdas.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }

    auto* dialog = new QInputDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Lumenvale"));
    // With a reason the label reads the reason, a blank line, then the message; without one it is
    // just the message.
    dialog->setLabelText(reason.isEmpty() ? message : reason + QStringLiteral("\n\n") + message);
    dialog->setTextEchoMode(prompt.kind == OwnerPrompt::Kind::secret ? QLineEdit::Password
                                                                     : QLineEdit::Normal);
    // These hints ask input methods not to learn or suggest what is typed.
    dialog->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

    // Exactly one answer, whichever way the dialog ends.
    auto pending = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(answer));
    // Both handlers share one stored function. Whichever handler runs first takes it with
    // `std::exchange` and leaves an empty function, so the other finds nothing to call.
    QObject::connect(dialog, &QInputDialog::textValueSelected, dialog,
                     [pending, dialog](const QString& text) {
                         if (auto reply = std::exchange(*pending, nullptr)) {
                             reply(text.toStdString());
                         }
                         // Clearing the field keeps the typed text from staying in the dialog
                         // after it has been handed on.
                         dialog->setTextValue(QString());
                     });
    QObject::connect(dialog, &QDialog::finished, dialog, [pending, dialog](int) {
        if (auto reply = std::exchange(*pending, nullptr)) {
            reply(std::nullopt);
        }
        dialog->setTextValue(QString());
    });
    dialog->open();
}

}  // namespace lumenvale
