#include "Features/Settings/FilteredTextField.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace lumenvale {

FilteredTextField::FilteredTextField(const QString& placeholder, bool autoFocus, const QString& focusKey,
                                     QWidget* parent)
    : QLineEdit(parent), autoFocus_(autoFocus), focusKey_(focusKey) {
    setPlaceholderText(placeholder);
    // The filter decides what is kept; QLineEdit's own limit would cut a paste before it is filtered.
    setMaxLength(32767);
    // Every change but our own: textEdited misses an undo, which in a masked field empties it silently.
    connect(this, &QLineEdit::textChanged, this, &FilteredTextField::filterEdit);
}

void FilteredTextField::setBoundText(const QString& text) {
    bound_ = text;
    if (this->text() != text) {
        showText(text);
    }
}

void FilteredTextField::showText(const QString& text) {
    const QSignalBlocker quiet(this);
    setText(text);
}

void FilteredTextField::setFocusKey(const QString& key) {
    if (key == focusKey_) {
        return;
    }
    focusKey_ = key;
    hasFocused_ = false;
    armAutoFocus();
}

void FilteredTextField::filterEdit(const QString& edited) {
    const Filtered filtered = filter(edited);
    if (filtered.text != edited) {
        // The caret moves back by the number of characters removed.
        const int removed = static_cast<int>(edited.size() - filtered.text.size());
        const int caret = std::clamp(cursorPosition() - removed, 0, static_cast<int>(filtered.text.size()));
        showText(filtered.text);
        setCursorPosition(caret);
    }
    const QPointer<FilteredTextField> alive(this);
    if (filtered.text != bound_) {
        bound_ = filtered.text;
        emit boundTextEdited(filtered.text);
    }
    if (alive && filtered.dropped) {
        droppedCharacters();
    }
}

void FilteredTextField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    armAutoFocus();
}

void FilteredTextField::armAutoFocus() {
    if (!autoFocus_ || hasFocused_ || !isVisible()) {
        return;  // not shown yet: the next show tries again
    }
    hasFocused_ = true;
    QTimer::singleShot(std::chrono::milliseconds(100), this, [this] {
        if (isVisible() && window()->isActiveWindow() && !hasFocus()) {
            setFocus(Qt::OtherFocusReason);
        }
    });
}

}  // namespace lumenvale
