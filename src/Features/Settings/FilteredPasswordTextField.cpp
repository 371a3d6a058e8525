/*
 * Filters a password field's edits down to the allowed characters, scalar by scalar, and sets the
 * echo mode and input-method hints once from isSecure. The base field calls filter on every
 * change, and a set dropped flag leads it to call droppedCharacters, which emits invalidCharacter.
 */
#include "Features/Settings/FilteredPasswordTextField.h"

namespace lumenvale {

FilteredPasswordTextField::FilteredPasswordTextField(const QString& placeholder, bool isSecure,
                                                     bool autoFocus, const QString& focusKey, QWidget* parent)
    : FilteredTextField(placeholder, autoFocus, focusKey, parent), isSecure_(isSecure) {
    setEchoMode(isSecure ? QLineEdit::Password : QLineEdit::Normal);
    setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                        Qt::ImhLatinOnly | (isSecure ? Qt::ImhHiddenText : Qt::ImhNone));
}

FilteredTextField::Filtered FilteredPasswordTextField::filter(const QString& text) const {
    Filtered result;
    // By scalar: a character outside the BMP is one scalar (two UTF-16 units), refused as a whole.
    for (const char32_t c : text.toUcs4()) {
        if (isAllowedPasswordCharacter(c)) {
            // Every allowed scalar lies between 0x21 and 0x7E, so it always fits in one UTF-16
            // unit and the narrowing cast keeps its value.
            result.text.append(QChar(static_cast<char16_t>(c)));
        } else {
            result.dropped = true;
        }
    }
    return result;
}

}  // namespace lumenvale
