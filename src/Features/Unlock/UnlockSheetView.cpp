#include "Features/Unlock/UnlockSheetView.h"

#include <QFrame>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Components/StyleTokens.h"
#include "Components/TintedLabel.h"
#include "Features/Unlock/CapsuleButton.h"
#include "Features/Unlock/PasswordEntryView.h"
#include "Features/Unlock/PinEntryView.h"
#include "Features/Unlock/TouchIDUnlockView.h"
#include "Features/Unlock/UnlockEntryParts.h"
#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {

UnlockSheetView::UnlockSheetView(UnlockStoreRef store, const LocalizationManager& texts,
                                 BiometricAvailability& availability, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), texts_(texts), availability_(availability) {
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

    entrySlot_ = new QVBoxLayout;
    entrySlot_->setContentsMargins(0, 0, 0, 0);
    entrySlot_->setSpacing(8);
    column->addLayout(entrySlot_);
    backToTouchID_ = new CapsuleButton(
        unlockText(texts_, "lockOverlay.useTouchID"),
        CapsuleButton::Look{Font::buttonLabel(), Tint{SystemColor::accent, 1.0}, std::nullopt, 8, 4}, this);
    backToTouchID_->setSymbol(LockSymbol::fingerprint);
    backToTouchID_->setHidden(true);
    entrySlot_->addWidget(backToTouchID_, 0, Qt::AlignHCenter);
    QObject::connect(backToTouchID_, &QAbstractButton::clicked, this,
                     [this] { showEntry(UnlockMethod::touchID); });
    showEntry(method_);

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
    return dynamic_cast<PinEntryView*>(entry_);
}

PasswordEntryView* UnlockSheetView::passwordEntry() const {
    return dynamic_cast<PasswordEntryView*>(entry_);
}

TouchIDUnlockView* UnlockSheetView::touchIDView() const {
    return dynamic_cast<TouchIDUnlockView*>(entry_);
}

void UnlockSheetView::showEntry(UnlockMethod method) {
    if (entry_) {
        entrySlot_->removeWidget(entry_);
        entry_->hide();
        entry_->deleteLater();
    }
    switch (method) {
        case UnlockMethod::pin:
            entry_ = new PinEntryView(store_, texts_, availability_, this);
            break;
        case UnlockMethod::password:
            entry_ = new PasswordEntryView(store_, QString(), texts_, this);
            break;
        case UnlockMethod::touchID: {
            const auto* state = store_.state();
            std::function<void()> useFallback;
            if (state && TouchIDUnlockView::fallbackMethod(*state)) {
                useFallback = [this] {
                    if (const auto* current = store_.state()) {
                        if (const auto fallback = TouchIDUnlockView::fallbackMethod(*current)) {
                            showEntry(*fallback);
                        }
                    }
                };
            }
            entry_ = new TouchIDUnlockView(store_, texts_, TouchIDUnlockView::Surface::sheet,
                                           std::move(useFallback), this);
            break;
        }
        case UnlockMethod::gesture: {
            auto* comingSoon = new TintedLabel(SystemColor::secondaryLabel, Font::bodyText(), this);
            comingSoon->setText(unlockText(texts_, "unlockMethod.gestureComingSoon"));
            comingSoon->setAlignment(Qt::AlignHCenter);
            entry_ = comingSoon;
            break;
        }
    }
    entrySlot_->insertWidget(0, entry_, 0, Qt::AlignHCenter);
    const bool offered = method_ == UnlockMethod::touchID && method != UnlockMethod::touchID;
    backToTouchID_->setVisible(offered);
    if (isVisible()) {
        entry_->show();
    }
}

QSize UnlockSheetView::sizeHint() const {
    // The wrapped texts decide the height at the sheet's fixed width.
    const QLayout* column = layout();
    return QSize(kWidth, column->hasHeightForWidth() ? column->totalHeightForWidth(kWidth)
                                                     : column->totalSizeHint().height());
}

void UnlockSheetView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::windowBackground(palette()));
    // The sheet stands without a window frame over the lock screen: a hairline edge sets it off.
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace lumenvale
