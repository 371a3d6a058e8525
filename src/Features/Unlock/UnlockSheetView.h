#pragma once

#include <QWidget>

#include "Features/Unlock/UnlockStoreRef.h"

class QVBoxLayout;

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

    QWidget* entryView() const { return entry_; }
    PinEntryView* pinEntry() const;
    PasswordEntryView* passwordEntry() const;
    TouchIDUnlockView* touchIDView() const;
    QWidget* footer() const { return footer_; }
    CapsuleButton* backToTouchIDButton() const { return backToTouchID_; }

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
    QVBoxLayout* entrySlot_ = nullptr;
    QWidget* entry_ = nullptr;
    CapsuleButton* backToTouchID_ = nullptr;
    QWidget* footer_ = nullptr;
};

}  // namespace lumenvale
