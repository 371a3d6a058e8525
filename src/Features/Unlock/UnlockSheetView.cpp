/*
 * Builds the content of the unlock sheet in a fixed-width column: a title, an entry slot holding
 * one entry view, and a footer with a divider and the hint. The method is read once from the store
 * at construction and picks both the first entry and whether the footer exists. `showEntry` builds
 * a new view for a method and hands it to the slot; the slot calls `showEntry` back to switch
 * methods. `sizeHint` asks the layout for its height at the fixed width, so wrapped text is never
 * cut off.
 */
#include "Features/Unlock/UnlockSheetView.h"

#include <QFrame>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Components/StyleTokens.h"
#include "Components/TintedLabel.h"
#include "Features/Unlock/PasswordEntryView.h"
#include "Features/Unlock/PinEntryView.h"
#include "Features/Unlock/TouchIDUnlockView.h"
#include "Features/Unlock/UnlockEntryParts.h"
#include "Features/Unlock/UnlockEntrySlot.h"
#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {

UnlockSheetView::UnlockSheetView(UnlockStoreRef store, const LocalizationManager& texts,
                                 BiometricAvailability& availability, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), texts_(texts), availability_(availability) {
    // When the store has no state, `method_` keeps its default, `pin`.
    if (const auto* state = store_.state()) {
        method_ = state->unlockMethod;
    }
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);

    auto* title = new TintedLabel(nullptr, Font::sheetTitle(), this);
    title->setText(unlockText(texts_, "unlock.title"));
    column->addWidget(title, 0, Qt::AlignHCenter);

    // Must come before `showEntry`, which uses `entries_` for the fallback switch and to show the
    // view.
    entries_.emplace(column, UnlockEntrySlot::Look{8, Font::buttonLabel(), Qt::AlignHCenter}, store_, method_,
                     texts_, [this](UnlockMethod method) { showEntry(method); });
    showEntry(method_);

    // Whether the footer exists is decided only by the first method. A later switch through the
    // slot neither adds nor removes it.
    if (method_ != UnlockMethod::touchID) {
        footer_ = new QWidget(this);
        auto* footer = new QVBoxLayout(footer_);
        footer->setContentsMargins(0, 8, 0, 0);
        footer->setSpacing(8);
        auto* divider = new QFrame(footer_);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        footer->addWidget(divider);
        footer->addWidget(sheetHint(texts_, footer_));
        column->addWidget(footer_);
    }
}

PinEntryView* UnlockSheetView::pinEntry() const {
    return entries_->entryAs<PinEntryView>();
}

PasswordEntryView* UnlockSheetView::passwordEntry() const {
    return entries_->entryAs<PasswordEntryView>();
}

TouchIDUnlockView* UnlockSheetView::touchIDView() const {
    return entries_->entryAs<TouchIDUnlockView>();
}

void UnlockSheetView::showEntry(UnlockMethod method) {
    QWidget* entry = nullptr;
    switch (method) {
        case UnlockMethod::pin:
            entry = new PinEntryView(store_, texts_, availability_, this);
            break;
        case UnlockMethod::password:
            entry = new PasswordEntryView(store_, QString(), texts_, this);
            break;
        case UnlockMethod::touchID:
            entry = new TouchIDUnlockView(store_, texts_, TouchIDUnlockView::Surface::sheet,
                                          entries_->fallbackSwitch(), this);
            break;
        // The gesture method gets a text instead of an input, and the slot is still told
        // `gesture`.
        case UnlockMethod::gesture: {
            auto* comingSoon = new TintedLabel(SystemColor::secondaryLabel, Font::bodyText(), this);
            comingSoon->setText(unlockText(texts_, "unlockMethod.gestureComingSoon"));
            comingSoon->setAlignment(Qt::AlignHCenter);
            entry = comingSoon;
            break;
        }
    }
    entries_->show(entry, method);
}

QSize UnlockSheetView::sizeHint() const {
    // The wrapped texts decide the height at the sheet's fixed width.
    const QLayout* column = layout();
    // The column's layout comes from the constructor. When it has height-for-width, the height is
    // measured at 400 pixels; otherwise the plain size hint's height is used.
    return QSize(kWidth, column->hasHeightForWidth() ? column->totalHeightForWidth(kWidth)
                                                     : column->totalSizeHint().height());
}

void UnlockSheetView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::windowBackground(palette()));
    // The sheet stands without a window frame over the lock screen: a hairline edge sets it off.
    painter.setPen(palette().color(QPalette::Mid));
    // The half-pixel inset puts the one-pixel pen on pixel centres inside the widget, so the right
    // and bottom edges are not clipped.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace lumenvale
