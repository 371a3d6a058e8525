#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;

namespace lumenvale {

class StyledButton;
class SymbolTextRow;

// The window-modal sheet that guards the deletion of a stored credential: it asks for the current one
// again and offers Cancel and Delete. It only collects the text and reports the buttons; the caller checks
// the text, deletes, and closes the sheet. Return in the field presses no button; Escape and the window's
// close button count as Cancel.
class DeleteVerificationView : public QDialog {
    Q_OBJECT

public:
    enum class InputType { pin, password };

    // `title` and `message` are shown as given (already localized).
    DeleteVerificationView(const QString& title, const QString& message, InputType inputType,
                           QWidget* parent = nullptr);

    InputType inputType() const { return inputType_; }

    QString inputValue() const;
    // The caller's value; the field shows it (a user's edit is reported by inputValueEdited).
    void setInputValue(const QString& value);
    // Shown under the input while present.
    void setErrorMessage(const std::optional<QString>& message);

    void reject() override;

signals:
    void inputValueEdited(const QString& value);
    void confirmed();  // Delete
    void cancelled();  // Cancel, Escape or closing the window

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateDeleteButton();

    InputType inputType_;
    QLineEdit* input_;
    SymbolTextRow* errorRow_;
    StyledButton* cancelButton_;
    StyledButton* deleteButton_;
};

}  // namespace lumenvale
