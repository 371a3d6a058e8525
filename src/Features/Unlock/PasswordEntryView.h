#pragma once

#include <QString>
#include <QWidget>

#include "Features/Unlock/UnlockStoreRef.h"
#include "Runtime/ObserverToken.h"

class QLineEdit;

namespace lumenvale {

class LocalizationManager;
class StyledButton;
class TintedLabel;

// The unlock sheet's password entry: a masked field (its text held by the view, every change sent to the
// store), the Unlock button, the count-down of a cooldown with both disabled, and the hint once three
// attempts failed. A submission sends passwordSubmitted and empties the field.
class PasswordEntryView : public QWidget {
public:
    PasswordEntryView(UnlockStoreRef store, const QString& password, const LocalizationManager& texts,
                      QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    StyledButton* unlockButton() const { return unlockButton_; }
    TintedLabel* cooldownLine() const { return cooldownLine_; }
    TintedLabel* hint() const { return hint_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render(const UnlockFeature::State& state);
    void submit();
    void updateButton();

    UnlockStoreRef store_;
    const LocalizationManager& texts_;
    QLineEdit* field_ = nullptr;
    StyledButton* unlockButton_ = nullptr;
    TintedLabel* cooldownLine_ = nullptr;
    TintedLabel* hint_ = nullptr;
    bool cooling_ = false;
    ObserverToken observation_;
};

}  // namespace lumenvale
