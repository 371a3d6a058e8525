#pragma once

#include <QWidget>

#include <optional>

#include "Features/Unlock/UnlockEntrySlot.h"
#include "Features/Unlock/UnlockStoreRef.h"

namespace lumenvale {

class BiometricAvailability;
class CapsuleButton;
class LocalizationManager;
class PasswordEntryView;
class PinEntryView;
class TouchIDUnlockView;

// What the menu's unlock sheet shows over the root's presented unlock child: the title, the entry of the
// child's own method (PIN, password, fingerprint, or a coming-soon text for the gesture method) and, but
// for the fingerprint, a footer with the hint. A fingerprint entry offers the PIN or password entry too
// when the lock cached its digest. The sheet itself sends nothing; its entries send the store's actions.
class UnlockSheetView : public QWidget {
public:
    static constexpr int kWidth = 400;

    UnlockSheetView(UnlockStoreRef store, const LocalizationManager& texts,
                    BiometricAvailability& availability, QWidget* parent = nullptr);

    QWidget* entryView() const { return entries_->entry(); }
    PinEntryView* pinEntry() const;
    PasswordEntryView* passwordEntry() const;
    TouchIDUnlockView* touchIDView() const;
    QWidget* footer() const { return footer_; }
    CapsuleButton* backToTouchIDButton() const { return entries_->backToTouchIDButton(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showEntry(UnlockMethod method);

    UnlockStoreRef store_;
    const LocalizationManager& texts_;
    BiometricAvailability& availability_;
    UnlockMethod method_ = UnlockMethod::pin;
    std::optional<UnlockEntrySlot> entries_;
    QWidget* footer_ = nullptr;
};

}  // namespace lumenvale
