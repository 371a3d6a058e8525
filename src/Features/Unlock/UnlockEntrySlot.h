#pragma once

#include <QFont>

#include <functional>

#include "Features/Unlock/UnlockStoreRef.h"
#include "Models/UnlockMethod.h"

class QVBoxLayout;
class QWidget;

namespace lumenvale {

class CapsuleButton;
class LocalizationManager;

// Where an unlock surface shows its entry, one at a time. A fingerprint lock's entry offers the PIN or
// password entry when the lock cached its digest; shown in its place, that entry has a button back to the
// fingerprint below it. The surface makes the entries; the slot swaps them and offers the way between them.
class UnlockEntrySlot {
public:
    struct Look {
        int spacing;
        QFont linkFont;
        Qt::Alignment entryAlignment;
    };

    // Adds the slot to `column`. `showEntry` makes the entry of a method and hands it to `show`;
    // `onInteraction`, when given, is told first whenever the user asks for another entry.
    UnlockEntrySlot(QVBoxLayout* column, const Look& look, UnlockStoreRef store, UnlockMethod lockMethod,
                    const LocalizationManager& texts, std::function<void(UnlockMethod)> showEntry,
                    std::function<void()> onInteraction = {});

    QWidget* entry() const { return entry_; }
    template <class View>
    View* entryAs() const {
        return dynamic_cast<View*>(entry_);
    }
    CapsuleButton* backToTouchIDButton() const { return backToTouchID_; }

    // What the fingerprint entry's offer calls: the switch to the entry the lock cached a digest for; none
    // when it cached neither.
    std::function<void()> fallbackSwitch() const;

    // Puts `entry`, that of `method`, in place of the one shown, on screen at once when the slot is.
    void show(QWidget* entry, UnlockMethod method);

private:
    QVBoxLayout* slot_ = nullptr;
    Qt::Alignment entryAlignment_;
    UnlockStoreRef store_;
    UnlockMethod lockMethod_;
    std::function<void(UnlockMethod)> showEntry_;
    std::function<void()> onInteraction_;
    QWidget* entry_ = nullptr;
    CapsuleButton* backToTouchID_ = nullptr;
};

}  // namespace lumenvale
