#pragma once

#include <QLineEdit>
#include <QString>

namespace lumenvale {

// A single-line field that filters every edit as it happens, typed, deleted, pasted, undone or redone, and
// reports the filtered text as its bound value. When an edit loses characters, the caret moves back by as
// many, wherever they were. The field can take keyboard focus by itself shortly after it is shown, once per
// focus key.
class FilteredTextField : public QLineEdit {
    Q_OBJECT

public:
    // The caller's value: shown at once unless the field already holds it.
    void setBoundText(const QString& text);
    QString boundText() const { return bound_; }

    bool autoFocus() const { return autoFocus_; }
    QString focusKey() const { return focusKey_; }
    // A new key arms the auto-focus again.
    void setFocusKey(const QString& key);

signals:
    // After an edit, with the filtered text, when it differs from the bound value.
    void boundTextEdited(const QString& text);

protected:
    FilteredTextField(const QString& placeholder, bool autoFocus, const QString& focusKey, QWidget* parent);

    struct Filtered {
        QString text;
        bool dropped = false;  // some character was not allowed
    };
    virtual Filtered filter(const QString& text) const = 0;
    // Called once per edit from which characters were removed, after the bound value is up to date.
    virtual void droppedCharacters() {}

    void showEvent(QShowEvent* event) override;

private:
    void filterEdit(const QString& edited);
    // Shows `text` without taking it for an edit.
    void showText(const QString& text);
    void armAutoFocus();

    QString bound_;
    bool autoFocus_;
    QString focusKey_;
    bool hasFocused_ = false;
};

}  // namespace lumenvale
