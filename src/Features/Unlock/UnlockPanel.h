#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "Features/Unlock/UnlockEntrySlot.h"
#include "Features/Unlock/UnlockStoreRef.h"
#include "Models/UnlockMethod.h"
#include "Runtime/ObserverToken.h"

namespace lumenvale {

class CapsuleButton;
class LocalizationManager;
class PasswordUnlockView;
class PinUnlockView;
class TintedLabel;
class TouchIDUnlockView;

// The card through which the user unlocks on the lock screen, over the overlay's unlock store: the entry
// view of the method captured at lock time (the gesture method unlocks by PIN here), then, when fingerprint
// unlock is on beside another method, a divider, the fingerprint button and its message. A fingerprint
// entry offers the PIN or password entry too when the lock cached its digest. The card calls
// `onUnlockSuccess` once the store reports a correct entry, and `onUserActivity` for every interaction.
class UnlockPanel : public QWidget {
public:
    // Room around the card for its shadow.
    static constexpr QMargins shadowRoom{20, 10, 20, 30};

    UnlockPanel(UnlockStoreRef store, UnlockMethod unlockMethod, bool isTouchIDEnabled,
                std::function<void()> onUnlockSuccess, std::function<void()> onUserActivity,
                const LocalizationManager& texts, QWidget* parent = nullptr);

    QWidget* card() const { return card_; }
    QWidget* entryView() const { return entries_->entry(); }
    PinUnlockView* pinView() const;
    PasswordUnlockView* passwordView() const;
    TouchIDUnlockView* touchIDView() const;
    // The extras beside another method; null without them.
    CapsuleButton* touchIDButton() const { return touchIDButton_; }
    TintedLabel* touchIDMessage() const { return touchIDMessage_; }
    // Back from an offered PIN or password entry to the fingerprint; hidden otherwise.
    CapsuleButton* backToTouchIDButton() const { return entries_->backToTouchIDButton(); }

    // The card goes away with its entry unsubmitted: the digits or the text typed so far go with it; the
    // failed attempts stay.
    void abandonEntry();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showEntry(UnlockMethod method);
    void render(const UnlockFeature::State* previous, const UnlockFeature::State& current);
    void reportActivity();

    UnlockStoreRef store_;
    UnlockMethod unlockMethod_;
    std::function<void()> onUnlockSuccess_;
    std::function<void()> onUserActivity_;
    const LocalizationManager& texts_;
    QWidget* card_ = nullptr;
    std::optional<UnlockEntrySlot> entries_;
    CapsuleButton* touchIDButton_ = nullptr;
    TintedLabel* touchIDReader_ = nullptr;
    TintedLabel* touchIDMessage_ = nullptr;
    bool appeared_ = false;
    ObserverToken observation_;
};

}  // namespace lumenvale
