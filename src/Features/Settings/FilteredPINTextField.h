#pragma once

#include "Features/Settings/FilteredTextField.h"

namespace lumenvale {

// Keeps ASCII digits only, and at most `maxLength` of them; digits of other scripts are removed like letters.
class FilteredPINTextField : public FilteredTextField {
    Q_OBJECT

public:
    FilteredPINTextField(const QString& placeholder, int maxLength, bool autoFocus, const QString& focusKey,
                         QWidget* parent = nullptr);

    // Most digits kept (QLineEdit's own maxLength stays unlimited).
    int maxDigits() const { return maxLength_; }

protected:
    Filtered filter(const QString& text) const override;

private:
    int maxLength_;
};

}  // namespace lumenvale
