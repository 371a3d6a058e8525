/*
 * Shows the settings window as a stack of four contents. The checking and check-failed views are
 * built up front. The PIN set-up view and the settings page are made on demand. The view model
 * decides which content is current, and its change callback runs render. render picks the content,
 * replaces the set-up view when the model's set-up store changes, and reflects a running retry on
 * the button. A show started by the application begins a new security check. Language changes are
 * queued onto the main loop and retranslate only when the update id differs from the last one
 * applied.
 */
#include "App/SettingsView.h"

#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "App/InitialPINSetupView.h"
#include "App/SettingsMainContentView.h"
#include "App/SettingsWindowLookup.h"
#include "Components/ActivityIndicator.h"
#include "Components/NamedSymbolView.h"
#include "Components/ScreenFit.h"
#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

SettingsView::SettingsView(Store<AppFeature>& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      model_(store),
      languageUpdateId_(LocalizationManager::shared().languageUpdateId()),
      stack_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("settingsWindow"));
    // Lets isSettingsWindow tell this window from any other top-level window whose title merely
    // holds a title word.
    setProperty(kSettingsWindowMarker, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    // Both fixed views must exist before the retranslate and render calls at the end of this
    // constructor, which write straight into their labels and retry button.
    buildCheckingView();
    buildCheckFailedView();
    // Whatever it shows, the window keeps the page's width and height limits, within its screen.
    ScreenFit* fit =
        ScreenFit::install(this, SettingsMainContentView::kWidth, SettingsMainContentView::kMinimumHeight);
    // The width is the page's fixed width, and the height is the ideal height as fitted to the
    // screen.
    resize(SettingsMainContentView::kWidth, fit->fittedHeight(SettingsMainContentView::kIdealHeight));

    model_.setOnChange([this] { render(); });
    // The work is queued onto the main loop with the window as context, and the window is held
    // only through a QPointer. Comparing the update id drops any notification that repeats the
    // language already applied.
    languageObservation_ = LocalizationManager::shared().observe([self = QPointer<SettingsView>(this)] {
        QMetaObject::invokeMethod(
            self,
            [self] {
                const std::string id = LocalizationManager::shared().languageUpdateId();
                if (id != self->languageUpdateId_) {
                    self->languageUpdateId_ = id;
                    self->retranslate();  // no check: the configuration has not changed
                }
            },
            Qt::QueuedConnection);
    });
    // The model starts with its checking flag set, so this first render shows the checking view
    // until some check answers.
    retranslate();
    render();
}

// Cleared before the members are destroyed, so the model can no longer call render on a view that
// is being torn down.
SettingsView::~SettingsView() {
    model_.setOnChange({});
}

InitialPINSetupView* SettingsView::initialPINSetupView() const {
    return setupView_;
}

QWidget* SettingsView::currentContent() const {
    return stack_->currentWidget();
}

// A spinner and a label centred between two equal stretches. The label's text comes from
// retranslate.
void SettingsView::buildCheckingView() {
    checkingView_ = new QWidget(stack_);
    checkingView_->setObjectName(QStringLiteral("checkingView"));
    checkingView_->setFixedWidth(SettingsMainContentView::kWidth);
    auto* layout = new QVBoxLayout(checkingView_);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(new ActivityIndicator(38, checkingView_), 0, Qt::AlignHCenter);
    checkingLabel_ = new TintedLabel(SystemColor::secondaryLabel, Font::descriptionText(), checkingView_);
    checkingLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(checkingLabel_);
    layout->addStretch(1);
    stack_->addWidget(checkingView_);
}

void SettingsView::buildCheckFailedView() {
    checkFailedView_ = new QWidget(stack_);
    checkFailedView_->setObjectName(QStringLiteral("checkFailedView"));
    checkFailedView_->setFixedWidth(SettingsMainContentView::kWidth);
    auto* layout = new QVBoxLayout(checkFailedView_);
    // Side margins keep the wrapped title, message and error detail away from the window's edges.
    layout->setContentsMargins(48, 0, 48, 0);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(
        new NamedSymbolView("exclamationmark.triangle.fill", 44, SystemColor::orange, checkFailedView_), 0,
        Qt::AlignHCenter);
    checkFailedTitle_ = new QLabel(checkFailedView_);
    checkFailedTitle_->setObjectName(QStringLiteral("checkFailedTitle"));
    checkFailedTitle_->setFont(Font::headerTitle());
    checkFailedTitle_->setAlignment(Qt::AlignCenter);
    checkFailedTitle_->setWordWrap(true);
    layout->addWidget(checkFailedTitle_);
    checkFailedMessage_ = new TintedLabel(SystemColor::secondaryLabel, Font::bodyText(), checkFailedView_);
    checkFailedMessage_->setObjectName(QStringLiteral("checkFailedMessage"));
    checkFailedMessage_->setAlignment(Qt::AlignCenter);
    checkFailedMessage_->setWordWrap(true);
    layout->addWidget(checkFailedMessage_);
    checkFailedDetail_ =
        new TintedLabel(SystemColor::secondaryLabel, Font::descriptionText(), checkFailedView_);
    checkFailedDetail_->setObjectName(QStringLiteral("checkFailedDetail"));
    checkFailedDetail_->setAlignment(Qt::AlignCenter);
    checkFailedDetail_->setWordWrap(true);
    // The detail shows the model's raw read error, dimmed below the localized message.
    checkFailedDetail_->setOpacity(0.8);
    layout->addWidget(checkFailedDetail_);
    layout->addSpacing(8);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(10);
    buttonRow->addStretch(1);
    // Its visibility and the button's enabled state are set by render from the model's
    // running-check count.
    retryActivity_ = new ActivityIndicator(18, checkFailedView_);
    buttonRow->addWidget(retryActivity_);
    retryButton_ = new StyledButton({}, StyledButton::Style::borderedProminent, QMargins(16, 4, 16, 4),
                                    checkFailedView_);
    retryButton_->setObjectName(QStringLiteral("retryButton"));
    // A retry runs a new check alongside any check still running. The answers apply in the order
    // they arrive.
    connect(retryButton_, &QAbstractButton::clicked, this, [this] { model_.checkSecurityStatus(); });
    buttonRow->addWidget(retryButton_);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    layout->addStretch(1);
    stack_->addWidget(checkFailedView_);
}

// Also redoes the failure texts, because they depend on both the language and the model's last
// answer.
void SettingsView::retranslate() {
    setWindowTitle(toQString(localized("settings.window.title")));
    checkingLabel_->setText(toQString(localized("status.checkingSecurity")));
    renderCheckFailure();
    retryButton_->setText(toQString(localized("settings.securityCheck.retry")));
    // The button's size hint follows its text, so its layout is told after the text changes.
    retryButton_->updateGeometry();
}

// Shared by render, when a check has failed, and by retranslate. A missing keyring service swaps
// in its own title and message and hides the raw error, since unlocking a keyring would not help.
void SettingsView::renderCheckFailure() {
    // Without any keyring service there is nothing to unlock: say what provides one instead.
    const bool missing = model_.keyringServiceMissing();
    checkFailedTitle_->setText(toQString(
        localized(missing ? "settings.securityCheck.noServiceTitle" : "settings.securityCheck.failedTitle")));
    checkFailedMessage_->setText(toQString(localized(missing ? "settings.securityCheck.noServiceMessage"
                                                             : "settings.securityCheck.failedMessage")));
    checkFailedDetail_->setText(toQString(model_.securityCheckError()));
    checkFailedDetail_->setVisible(!missing);
}

// Maps the model's content to one stack page and makes pages on demand. A set-up view is kept only
// while its store is the model's current set-up store.
void SettingsView::render() {
    QWidget* shown = nullptr;
    switch (model_.content()) {
        case SettingsViewModel::Content::checking:
            shown = checkingView_;
            break;
        case SettingsViewModel::Content::checkFailed:
            renderCheckFailure();
            shown = checkFailedView_;
            break;
        case SettingsViewModel::Content::initialPINSetup:
            // A new set-up view is made when none exists, or when the model holds a different
            // set-up store than the one the view was built over.
            if (!setupView_ || setupView_->store() != model_.initialPINSetupStore()) {
                if (setupView_) {
                    // Deleted later, not at once: render can run from inside this view's own
                    // completion callback, which leads through completeInitialPINSetup to changed.
                    setupView_->deleteLater();
                }
                // The set-up view's clock comes from the root store's dependencies, like the rest
                // of its environment.
                const auto clock = store_.dependencies()->get<ContinuousClockKey>();
                setupView_ = new InitialPINSetupView(
                    model_.initialPINSetupStore(), [this] { model_.completeInitialPINSetup(); }, clock,
                    stack_);
                setupView_->setObjectName(QStringLiteral("initialPINSetupView"));
                stack_->addWidget(setupView_);
            }
            shown = setupView_;
            break;
        case SettingsViewModel::Content::page:
            // The page is made once and then kept across every later check.
            if (!page_) {
                page_ = new SettingsMainContentView(store_, stack_);
                stack_->addWidget(page_);
            }
            shown = page_;
            break;
    }
    // A retry in progress: the button waits for its answer.
    retryButton_->setEnabled(!model_.isCheckRunning());
    retryActivity_->setVisible(model_.isCheckRunning());
    // The current page is switched before the stale set-up view is removed, so the stack never
    // falls back to showing it. After completeInitialPINSetup, for example, the page becomes
    // current first, and then the set-up view whose store was reset is taken out.
    stack_->setCurrentWidget(shown);

    // A set-up whose store was released (completed) goes; one that is only out of sight stays with its store.
    if (setupView_ && setupView_->store() != model_.initialPINSetupStore()) {
        // Taken out of the stack at once. Its deletion waits for the event loop, because the
        // callback that led here may still be running inside it.
        stack_->removeWidget(setupView_);
        setupView_->deleteLater();
        setupView_ = nullptr;
    }
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is restored
    // from minimized. Only shows the application asks for, such as through SettingsScene::open,
    // start a check.
    if (!event->spontaneous()) {
        model_.checkSecurityStatus();
    }
}

// Fills the whole window with the palette's window background behind whichever page is current.
void SettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::windowBackground(palette()));
}

}  // namespace lumenvale
