#pragma once

#include "Features/Settings/FilteredTextField.h"

namespace lumenvale {

// Keeps only the characters a password may hold: the printable ASCII characters from '!' to '~' without
// the backslash (letters, digits and 31 punctuation marks; no space). Reports every edit from which it
// removed something, once, however many characters went.
class FilteredPasswordTextField : public FilteredTextField {
    Q_OBJECT

public:
    // `isSecure` shows bullets; it is fixed for the field's life (show or hide by making a new field).
    FilteredPasswordTextField(const QString& placeholder, bool isSecure, bool autoFocus,
                              const QString& focusKey, QWidget* parent = nullptr);

    bool isSecure() const { return isSecure_; }

    static bool isAllowedPasswordCharacter(char32_t c) { return c >= 0x21 && c <= 0x7E && c != 0x5C; }

signals:
    void invalidCharacter();

protected:
    Filtered filter(const QString& text) const override;
    void droppedCharacters() override { emit invalidCharacter(); }

private:
    bool isSecure_;
};

}  // namespace lumenvale
