/*
 * Builds the lock screen's unlock card. A translucent rounded card sits inside a padded frame that
 * leaves room for the shadow the panel paints. The card holds an entry slot, which shows one entry
 * view at a time, and, when fingerprint unlock sits beside another method, a divider, a
 * fingerprint button and two status labels. The constructor picks the first entry, subscribes to
 * the store and renders the state it has now. `render` switches the fingerprint labels and calls
 * `onUnlockSuccess` when `isUnlockSuccessful` turns from false to true. `showEvent` runs its work
 * once: it sends `onAppear`, focuses the entry and catches a success that already happened before
 * the panel was shown.
 */
#include "Features/Unlock/UnlockPanel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Components/StyleTokens.h"
#include "Components/TintedLabel.h"
#include "Features/Lock/OverlayStyle.h"
#include "Features/Unlock/CapsuleButton.h"
#include "Features/Unlock/PasswordUnlockView.h"
#include "Features/Unlock/PinUnlockView.h"
#include "Features/Unlock/TouchIDUnlockView.h"
#include "Features/Unlock/UnlockEntrySlot.h"
#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {
namespace {

// Shared by the card's fill and the shadow in `paintEvent`, so the shadow follows the card's
// corners.
constexpr double kCornerRadius = 20;

// The card itself: the window colour at 95 % in a rounded rectangle.
class Card final : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The card is a child of the panel, so this reads the dark palette the panel sets in its
        // constructor.
        QColor fill = Color::windowBackground(palette());
        fill.setAlphaF(0.95f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(shape, fill);
    }
};

// A line 200 wide in white at 30 %.
class CardDivider final : public QWidget {
public:
    explicit CardDivider(QWidget* parent) : QWidget(parent) { setFixedSize(200, 1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(255, 255, 255, 77));
    }
};

}  // namespace

UnlockPanel::UnlockPanel(UnlockStoreRef store, UnlockMethod unlockMethod, bool isTouchIDEnabled,
                         std::function<void()> onUnlockSuccess, std::function<void()> onUserActivity,
                         const LocalizationManager& texts, QWidget* parent)
    : QWidget(parent),
      store_(std::move(store)),
      unlockMethod_(unlockMethod),
      onUnlockSuccess_(std::move(onUnlockSuccess)),
      onUserActivity_(std::move(onUserActivity)),
      texts_(texts) {
    // Every child, the card and its entry views included, takes this palette, so they paint white
    // on dark whatever the desktop theme is.
    setPalette(darkAppearance(palette()));
    auto* frame = new QVBoxLayout(this);
    // `shadowRoom` leaves space outside the card where `paintEvent` draws the shadow. The
    // fixed-size constraint makes the panel follow the card's size hint.
    frame->setContentsMargins(shadowRoom);
    frame->setSizeConstraint(QLayout::SetFixedSize);
    card_ = new Card(this);
    frame->addWidget(card_);

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);
    // `entries_` is an optional so the slot can be built once the column exists. Its first
    // callback lets the slot switch entries through `showEntry`, for example from a fingerprint
    // entry to the PIN, and its second forwards interaction.
    entries_.emplace(
        column, UnlockEntrySlot::Look{12, cardFont(13, QFont::Medium), {}}, store_, unlockMethod_, texts_,
        [this](UnlockMethod method) { showEntry(method); }, [this] { reportActivity(); });
    // The slot is told `pin`, not `gesture`, although `showEntry` would build the same PIN view
    // for either method.
    showEntry(unlockMethod_ == UnlockMethod::gesture ? UnlockMethod::pin : unlockMethod_);

    // When fingerprint is already the main method, its entry view covers it, so no second button
    // is added.
    if (isTouchIDEnabled && unlockMethod_ != UnlockMethod::touchID) {
        column->addWidget(new CardDivider(card_), 0, Qt::AlignHCenter);
        touchIDButton_ = new CapsuleButton(unlockText(texts_, "lockOverlay.useTouchID"),
                                           CapsuleButton::Look{cardFont(14), Tint{whiteColor, 1.0},
                                                               Tint{whiteColor, 0.15}, 20, 10, 0, 20, 8},
                                           card_);
        touchIDButton_->setSymbol(LockSymbol::fingerprint);
        // The click counts as activity before the store is asked to start a fingerprint check.
        QObject::connect(touchIDButton_, &QAbstractButton::clicked, this, [this] {
            reportActivity();
            store_.send(UnlockFeature::touchIDRequested{true});
        });
        column->addWidget(touchIDButton_, 0, Qt::AlignHCenter);
        // `render` shows this label only while `isAuthenticating` is set.
        touchIDReader_ = new TintedLabel(whiteColor, cardFont(12), card_);
        touchIDReader_->setOpacity(0.8);
        touchIDReader_->setText(unlockText(texts_, "lockOverlay.touchReaderNow"));
        column->addWidget(touchIDReader_, 0, Qt::AlignHCenter);
        // `render` shows this label only while the state carries an error message.
        touchIDMessage_ = new TintedLabel(SystemColor::orange, cardFont(12), card_);
        column->addWidget(touchIDMessage_, 0, Qt::AlignHCenter);
    }

    // The first `render` below passes a null `previous`, so it can never fire `onUnlockSuccess`. A
    // success that is already in place is caught in `showEvent`.
    observation_ =
        store_.observe([this](const UnlockFeature::State& previous, const UnlockFeature::State& current) {
            render(&previous, current);
        });
    // The state is null when there is no store behind the reference; the card then keeps its
    // initial look until the first change arrives.
    if (const auto* state = store_.state()) {
        render(nullptr, *state);
    }
}

PinUnlockView* UnlockPanel::pinView() const {
    return entries_->entryAs<PinUnlockView>();
}

PasswordUnlockView* UnlockPanel::passwordView() const {
    return entries_->entryAs<PasswordUnlockView>();
}

TouchIDUnlockView* UnlockPanel::touchIDView() const {
    return entries_->entryAs<TouchIDUnlockView>();
}

// Builds a fresh view each time, parented to the card, and hands it to the slot together with the
// method.
void UnlockPanel::showEntry(UnlockMethod method) {
    const auto activity = [this] {
        reportActivity();
    };
    QWidget* entry = nullptr;
    switch (method) {
        case UnlockMethod::pin:
        case UnlockMethod::gesture:
            entry = new PinUnlockView(store_, activity, texts_, card_);
            break;
        case UnlockMethod::password:
            entry = new PasswordUnlockView(store_, activity, texts_, card_);
            break;
        case UnlockMethod::touchID:
            // The fingerprint view takes no activity callback. It gets the slot's fallback switch
            // so that it can offer the PIN or password entry.
            entry = new TouchIDUnlockView(store_, texts_, TouchIDUnlockView::Surface::card,
                                          entries_->fallbackSwitch(), card_);
            break;
    }
    entries_->show(entry, method);
    // Focus moves only once the panel is on screen; before that, `showEvent` gives it.
    if (isVisible()) {
        if (auto* password = passwordView()) {
            password->setFocus();
        } else {
            entry->setFocus();
        }
    }
}

void UnlockPanel::render(const UnlockFeature::State* previous, const UnlockFeature::State& current) {
    if (touchIDMessage_) {
        // The error is itself a text key, so the message shown is the localized text for that key.
        touchIDMessage_->setVisible(current.touchIDErrorMessage.has_value());
        if (current.touchIDErrorMessage) {
            touchIDMessage_->setText(unlockText(texts_, current.touchIDErrorMessage->c_str()));
        }
        // `touchIDReader_` is created together with `touchIDMessage_`, so the check above covers
        // it too.
        touchIDReader_->setVisible(current.isAuthenticating);
    }
    // Edge detection: a change from false to true calls the callback once. A state that stays
    // successful over later changes does not call it again, and neither does a render with no
    // `previous`.
    if (previous && !previous->isUnlockSuccessful && current.isUnlockSuccessful && onUnlockSuccess_) {
        onUnlockSuccess_();
    }
}

// Clears the typed text first, then tells the store. The failed-attempt count lives in the store
// and is not reset here.
void UnlockPanel::abandonEntry() {
    if (auto* password = passwordView()) {
        password->clearEntry();
    }
    store_.send(UnlockFeature::entryAbandoned{});
}

// Either callback may be empty, so each call is guarded.
void UnlockPanel::reportActivity() {
    if (onUserActivity_) {
        onUserActivity_();
    }
}

void UnlockPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // `appeared_` makes the rest run on the first show only; hiding and showing the panel again
    // sends nothing.
    if (appeared_) {
        return;
    }
    appeared_ = true;
    // The lock's failed attempts may have changed in another store (a sheet, a window made before).
    store_.send(UnlockFeature::onAppear{});
    // This branch focuses the entry here only when it is not a password view.
    if (!passwordView() && entryView()) {
        entryView()->setFocus();
    }
    // A store that was already successful before the panel appeared gave `render` no change to
    // react to, so the check is repeated here.
    const auto* state = store_.state();
    if (state && state->isUnlockSuccessful && onUnlockSuccess_) {
        onUnlockSuccess_();
    }
}

void UnlockPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The shadow is painted on the panel around the card's geometry, with the same corner radius;
    // the card paints over it.
    paintSoftShadow(painter, QRectF(card_->geometry()), kCornerRadius, 20, 10, 0.3);
}

}  // namespace lumenvale
