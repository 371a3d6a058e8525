#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "Features/Unlock/UnlockStoreRef.h"
#include "Runtime/ObserverToken.h"

namespace lumenvale {

class CapsuleButton;
class LocalizationManager;
class TintedLabel;

// The fingerprint entry, on the lock screen's card and in the unlock sheet: asks for a fingerprint as it
// comes on screen and again from its Authenticate button. The reader shows nothing of its own, so while a
// request runs the view says to touch it. One status line shows the unavailable message, or a failed
// attempt. When the lock also cached a PIN or password digest, it offers that entry as well, so that a
// reader that stops answering does not leave only the emergency hotkey.
class TouchIDUnlockView : public QWidget {
public:
    // How the texts are sized and coloured: the lock screen's card (white, pixel sizes) or the sheet.
    enum class Surface { card, sheet };

    // `onUseFallback`, when given, is called by the offered PIN or password entry.
    TouchIDUnlockView(UnlockStoreRef store, const LocalizationManager& texts, Surface surface,
                      std::function<void()> onUseFallback = {}, QWidget* parent = nullptr);

    CapsuleButton* authenticateButton() const { return authenticate_; }
    TintedLabel* statusLine() const { return status_; }
    TintedLabel* readerLine() const { return reader_; }
    // The offered PIN or password entry; hidden without a cached digest.
    CapsuleButton* fallbackButton() const { return fallback_; }

    // The entry a fingerprint lock can fall back to: the PIN when its digest was cached, else the password
    // when its was, else none.
    static std::optional<UnlockMethod> fallbackMethod(const UnlockFeature::State& state);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render(const UnlockFeature::State& state);

    UnlockStoreRef store_;
    const LocalizationManager& texts_;
    CapsuleButton* authenticate_ = nullptr;
    TintedLabel* reader_ = nullptr;
    TintedLabel* status_ = nullptr;
    CapsuleButton* fallback_ = nullptr;
    bool offersFallback_ = false;
    bool requested_ = false;
    ObserverToken observation_;
};

}  // namespace lumenvale
