/*
 * Provides a PIN text field that keeps only ASCII digits, up to a cap, and reports whether any
 * other character was refused. The constructor centres the text in a fixed-width system font at
 * the field's current point size and sets digit-only, sensitive-data input hints. filter overrides
 * the base class's hook and returns the kept text together with a dropped flag.
 */
#include "Features/Settings/FilteredPINTextField.h"

#include <QFontDatabase>

#include <algorithm>

namespace lumenvale {

FilteredPINTextField::FilteredPINTextField(const QString& placeholder, int maxLength, bool autoFocus,
                                           const QString& focusKey, QWidget* parent)
    : FilteredTextField(placeholder, autoFocus, focusKey, parent), maxLength_(std::max(0, maxLength)) {
    setAlignment(Qt::AlignCenter);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF());
    setFont(mono);
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

// Digits beyond the cap are cut without setting dropped; with a cap of 6, "12a345678" gives
// "123456" with dropped true because of the 'a', and "1234567" gives "123456" with dropped false.
FilteredTextField::Filtered FilteredPINTextField::filter(const QString& text) const {
    Filtered result;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            if (result.text.size() < maxLength_) {
                result.text.append(c);
            }
        } else {
            result.dropped = true;
        }
    }
    return result;
}

}  // namespace lumenvale
