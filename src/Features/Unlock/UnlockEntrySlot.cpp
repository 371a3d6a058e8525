/*
 * Holds one entry view at a time in an unlock surface's column, with a hidden link back to
 * fingerprint below it. The surface's showEntry callback makes each entry and hands it to show,
 * which swaps it in and sets whether the link is visible. The link and fallbackSwitch both call
 * onInteraction first, then showEntry.
 */
#include "Features/Unlock/UnlockEntrySlot.h"

#include <QVBoxLayout>

#include "Features/Unlock/CapsuleButton.h"
#include "Features/Unlock/TouchIDUnlockView.h"
#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {

UnlockEntrySlot::UnlockEntrySlot(QVBoxLayout* column, const Look& look, UnlockStoreRef store,
                                 UnlockMethod lockMethod, const LocalizationManager& texts,
                                 std::function<void(UnlockMethod)> showEntry,
                                 std::function<void()> onInteraction)
    : entryAlignment_(look.entryAlignment),
      store_(std::move(store)),
      lockMethod_(lockMethod),
      showEntry_(std::move(showEntry)),
      onInteraction_(std::move(onInteraction)) {
    // A nested layout with no margins keeps the entry and the link together as one item of the
    // column, spaced by look.spacing.
    slot_ = new QVBoxLayout;
    slot_->setContentsMargins(0, 0, 0, 0);
    slot_->setSpacing(look.spacing);
    column->addLayout(slot_);
    backToTouchID_ = new CapsuleButton(unlockText(texts, "lockOverlay.useTouchID"),
                                       CapsuleButton::linkLook(look.linkFont), column->parentWidget());
    backToTouchID_->setSymbol(LockSymbol::fingerprint);
    backToTouchID_->setHidden(true);
    slot_->addWidget(backToTouchID_, 0, Qt::AlignHCenter);
    // Copies of the callbacks are captured, not this; with the button as context object, Qt drops
    // the connection when the button is destroyed.
    QObject::connect(backToTouchID_, &QAbstractButton::clicked, backToTouchID_,
                     [showEntry = showEntry_, onInteraction = onInteraction_] {
                         if (onInteraction) {
                             onInteraction();
                         }
                         showEntry(UnlockMethod::touchID);
                     });
}

// Checks for a fallback now, so that no offer is made at all when there is none, and checks again
// when run, showing whichever cached method applies then.
std::function<void()> UnlockEntrySlot::fallbackSwitch() const {
    const auto* state = store_.state();
    if (!state || !TouchIDUnlockView::fallbackMethod(*state)) {
        return {};
    }
    return [store = store_, showEntry = showEntry_, onInteraction = onInteraction_] {
        if (onInteraction) {
            onInteraction();
        }
        if (const auto* current = store.state()) {
            if (const auto fallback = TouchIDUnlockView::fallbackMethod(*current)) {
                showEntry(*fallback);
            }
        }
    };
}

void UnlockEntrySlot::show(QWidget* entry, UnlockMethod method) {
    if (entry_) {
        slot_->removeWidget(entry_);
        entry_->hide();
        // Deleted later, not at once, so a swap started from one of the old entry's own handlers
        // does not destroy it mid-call.
        entry_->deleteLater();
    }
    entry_ = entry;
    // Index 0 keeps the entry above the fingerprint link, which stays last in the slot.
    slot_->insertWidget(0, entry_, 0, entryAlignment_);
    // An entry offered in place of the fingerprint leads back to it.
    backToTouchID_->setVisible(lockMethod_ == UnlockMethod::touchID && method != UnlockMethod::touchID);
    // A widget added to an already visible parent stays hidden until shown; on a hidden surface
    // the entry appears with its parent.
    if (slot_->parentWidget()->isVisible()) {
        entry_->show();
    }
}

}  // namespace lumenvale
