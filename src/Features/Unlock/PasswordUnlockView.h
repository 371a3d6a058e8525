#pragma once

#include <QWidget>

#include <functional>

#include "Features/Unlock/UnlockStoreRef.h"
#include "Runtime/ObserverToken.h"

class QLineEdit;

namespace lumenvale {

class CapsuleButton;
class LocalizationManager;
class TintedLabel;

// The lock screen card's password entry: a masked field that takes the keyboard focus when the view comes
// on screen, the failure line, the Unlock button and, in a cooldown, the count-down with the field and
// the button disabled. The field starts empty with every new view and is emptied after each submission.
class PasswordUnlockView : public QWidget {
public:
    PasswordUnlockView(UnlockStoreRef store, std::function<void()> onUserActivity,
                       const LocalizationManager& texts, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    CapsuleButton* unlockButton() const { return unlockButton_; }
    TintedLabel* failureLine() const { return failureLine_; }
    TintedLabel* cooldownLine() const { return cooldownLine_; }

    // Empties the field as the user's clearing would, but without reporting activity: it is not theirs.
    void clearEntry();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render(const UnlockFeature::State& state);
    void submit();
    void reportActivity();

    UnlockStoreRef store_;
    std::function<void()> onUserActivity_;
    const LocalizationManager& texts_;
    QLineEdit* field_ = nullptr;
    TintedLabel* failureLine_ = nullptr;
    CapsuleButton* unlockButton_ = nullptr;
    TintedLabel* cooldownLine_ = nullptr;
    bool cooling_ = false;
    bool clearingQuietly_ = false;
    ObserverToken observation_;
};

}  // namespace lumenvale
