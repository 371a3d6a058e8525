/*
 * Shows the credential setup flow as a Qt widget over a shared store: it renders the store's state
 * and turns clicks, key presses and field edits into the feature's actions. Two pages share the
 * layout: the step page with header, input area, error row and Cancel and primary buttons, and the
 * success page; render shows exactly one, chosen by whether the step is success. Each store change
 * re-renders with the previous state, so one-off reactions such as the dismiss request and the
 * success icon's bounce fire only on a transition. A language change re-renders with no previous
 * state, and showing the view starts the keyring existence check for PIN and password.
 */
#include "Features/Settings/CredentialSetupView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

#include "Components/ToQString.h"
#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/Symbol.h"
#include "Components/SymbolTextRow.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Services/LocalizationManager.h"
#include "Services/UnicodeText.h"

namespace lumenvale {
namespace {

using F = CredentialSetupFeature;

bool isCredentialMethod(UnlockMethod method) {
    return method == UnlockMethod::pin || method == UnlockMethod::password;
}

}  // namespace

CredentialSetupView::CredentialSetupView(std::shared_ptr<SetupStore> store, QWidget* parent)
    : QWidget(parent), store_(std::move(store)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(32, 0, 32, 32);
    root->setSpacing(0);
    buildStepPage();
    buildSuccessPage();
    // Both pages get the same stretch; since render hides one of them, the visible page takes all
    // the height.
    root->addWidget(stepPage_, 1);
    root->addWidget(successPage_, 1);

    // Window-wide, so that they work wherever the focus is; a hidden view's shortcuts do not fire.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Two shortcuts, one for Return and one for the keypad's Enter, both lead to
        // returnPressed.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &CredentialSetupView::returnPressed);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &CredentialSetupView::escapePressed);

    // Every store change re-renders; only the previous state is passed on, as render reads the
    // current one from the store itself.
    observation_ = store_->observe([this](const State& previous, const State&) { render(&previous); });
    // The localization callback only queues the re-render on the view's event loop; the QPointer
    // tracks the view's lifetime instead of the lambda holding a raw pointer.
    languageObservation_ =
        LocalizationManager::shared().observe([self = QPointer<CredentialSetupView>(this)] {
            QMetaObject::invokeMethod(
                self, [self] { self->languageChanged(); }, Qt::QueuedConnection);
        });
    // The first render has no previous state, so it can neither request a dismiss nor bounce the
    // success icon.
    render(nullptr);
}

CredentialSetupView::~CredentialSetupView() = default;

// Maps the step to the PIN string it edits; success has no field and yields empty, as does a step
// value outside the switch.
std::string CredentialSetupView::pinFieldText(const State& state) {
    switch (state.currentStep) {
        case SetupStep::enterCurrent:
            return state.currentPIN;
        case SetupStep::enterNew:
            return state.newPIN;
        case SetupStep::confirmNew:
            return state.confirmPIN;
        case SetupStep::success:
            return {};
    }
    return {};
}

std::string CredentialSetupView::passwordFieldText(const State& state) {
    switch (state.currentStep) {
        case SetupStep::enterCurrent:
            return state.currentPassword;
        case SetupStep::enterNew:
            return state.newPassword;
        case SetupStep::confirmNew:
            return state.confirmPassword;
        case SetupStep::success:
            return {};
    }
    return {};
}

// The action an edit of the PIN field sends at this step; the success step has no field, so
// nothing is sent.
std::optional<CredentialSetupView::Action> CredentialSetupView::pinEditAction(SetupStep step,
                                                                              std::string text) {
    switch (step) {
        case SetupStep::enterCurrent:
            return F::currentPINChanged{std::move(text)};
        case SetupStep::enterNew:
            return F::newPINChanged{std::move(text)};
        case SetupStep::confirmNew:
            return F::confirmPINChanged{std::move(text)};
        case SetupStep::success:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<CredentialSetupView::Action> CredentialSetupView::passwordEditAction(SetupStep step,
                                                                                   std::string text) {
    switch (step) {
        case SetupStep::enterCurrent:
            return F::currentPasswordChanged{std::move(text)};
        case SetupStep::enterNew:
            return F::newPasswordChanged{std::move(text)};
        case SetupStep::confirmNew:
            return F::confirmPasswordChanged{std::move(text)};
        case SetupStep::success:
            return std::nullopt;
    }
    return std::nullopt;
}

void CredentialSetupView::buildStepPage() {
    stepPage_ = new QWidget(this);
    auto* page = new QVBoxLayout(stepPage_);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(24);

    stepIndicator_ = new TintedLabel(SystemColor::secondaryLabel, Font::descriptionText(), stepPage_);
    stepIndicator_->setObjectName("stepIndicator");
    stepIndicator_->setAlignment(Qt::AlignCenter);
    stepIndicator_->setContentsMargins(0, 12, 0, 0);
    page->addWidget(stepIndicator_);

    header_ = new QWidget(stepPage_);
    auto* header = new QVBoxLayout(header_);
    header->setSpacing(8);
    headerIcon_ = new SymbolView(Symbol::numberSquareFill, 48, SystemColor::blue, header_);
    headerIcon_->setObjectName("headerIcon");
    title_ = new QLabel(header_);
    title_->setObjectName("title");
    title_->setFont(Font::headerTitle());
    title_->setAlignment(Qt::AlignCenter);
    title_->setTextFormat(Qt::PlainText);
    subtitle_ = new TintedLabel(SystemColor::secondaryLabel, Font::descriptionText(), header_);
    subtitle_->setObjectName("subtitle");
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    header->addWidget(headerIcon_, 0, Qt::AlignHCenter);
    header->addWidget(title_);
    header->addWidget(subtitle_);
    page->addWidget(header_);

    // At most 400 wide, centred: the area outgrows the spacers until its maximum.
    auto* inputRow = new QHBoxLayout();
    inputArea_ = new QWidget(stepPage_);
    inputArea_->setObjectName("inputArea");
    // Example: in a 600-wide row the area stops at 400 and the two spacers share the other 200; in
    // a 300-wide row the 1000:1 stretch gives the area nearly all of it.
    inputArea_->setMaximumWidth(400);
    inputArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    inputLayout_ = new QVBoxLayout(inputArea_);
    inputLayout_->setContentsMargins(0, 0, 0, 0);
    inputLayout_->setSpacing(0);
    inputRow->addStretch(1);
    inputRow->addWidget(inputArea_, 1000);
    inputRow->addStretch(1);
    page->addLayout(inputRow);

    errorRow_ = new SymbolTextRow(Symbol::exclamationmarkTriangleFill, 13, SystemColor::red,
                                  Font::descriptionText(), 6, SymbolTextRow::Placement::centred, stepPage_);
    errorRow_->setObjectName("errorRow");
    errorRow_->label()->setObjectName("errorText");
    errorRow_->label()->setWordWrap(true);  // only when the page is too narrow for the message
    errorRow_->label()->setAlignment(Qt::AlignCenter);
    page->addWidget(errorRow_);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(12);
    const QMargins inset(16, 8, 16, 8);
    cancelButton_ = new StyledButton(toQString(localized("credential.cancel")), StyledButton::Style::bordered,
                                     inset, stepPage_);
    cancelButton_->setObjectName("cancelButton");
    primaryButton_ = new StyledButton(toQString(localized("credential.continue")),
                                      StyledButton::Style::borderedProminent, inset, stepPage_);
    primaryButton_->setObjectName("primaryButton");
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    buttons->addWidget(primaryButton_);
    page->addLayout(buttons);
    page->addStretch(1);

    // Cancel always sends cancelButtonTapped; renderStep disables the button while a save runs.
    connect(cancelButton_, &QPushButton::clicked, this, [this] { store_->send(F::cancelButtonTapped{}); });
    // The primary button goes through primaryTriggered, which picks between Save and Continue.
    connect(primaryButton_, &QPushButton::clicked, this, &CredentialSetupView::primaryTriggered);
}

void CredentialSetupView::buildSuccessPage() {
    successPage_ = new QWidget(this);
    auto* page = new QVBoxLayout(successPage_);
    page->setContentsMargins(0, 32, 0, 0);
    page->setSpacing(24);

    successIcon_ = new SymbolView(Symbol::checkmarkCircleFill, 72, SystemColor::green, successPage_);
    successIcon_->setObjectName("successIcon");
    successTitle_ = new QLabel(successPage_);
    successTitle_->setObjectName("successTitle");
    successTitle_->setFont(Font::sheetTitle());
    successTitle_->setAlignment(Qt::AlignCenter);
    successTitle_->setTextFormat(Qt::PlainText);
    successSubtitle_ = new TintedLabel(SystemColor::secondaryLabel, Font::bodyText(), successPage_);
    successSubtitle_->setObjectName("successSubtitle");
    successSubtitle_->setAlignment(Qt::AlignCenter);
    successSubtitle_->setWordWrap(true);
    returning_ = new TintedLabel(SystemColor::secondaryLabel, Font::descriptionText(), successPage_);
    returning_->setObjectName("returning");
    returning_->setAlignment(Qt::AlignCenter);
    returning_->setContentsMargins(0, 8, 0, 0);
    doneButton_ =
        new StyledButton(toQString(localized("credential.done")), StyledButton::Style::borderedProminent,
                         QMargins(24, 10, 24, 10), successPage_);
    doneButton_->setObjectName("doneButton");

    page->addStretch(1);
    page->addWidget(successIcon_, 0, Qt::AlignHCenter);
    page->addWidget(successTitle_);
    page->addWidget(successSubtitle_);
    page->addWidget(returning_);
    page->addStretch(1);
    page->addWidget(doneButton_, 0, Qt::AlignHCenter);

    connect(doneButton_, &QPushButton::clicked, this, [this] { store_->send(F::successConfirmTapped{}); });
}

void CredentialSetupView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return;  // the window came back (un-minimised), the view did not
    }
    // Only a show by the app reaches here; it starts the existence check for the current method,
    // while touch ID and gesture send nothing.
    switch (store_->state().method) {
        case UnlockMethod::pin:
            store_->send(F::checkExistingPIN{});
            break;
        case UnlockMethod::password:
            store_->send(F::checkExistingPassword{});
            break;
        case UnlockMethod::touchID:
        case UnlockMethod::gesture:
            break;
    }
}

// Fills the whole rect with the palette's window background colour before the children draw.
void CredentialSetupView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::windowBackground(palette()));
}

void CredentialSetupView::languageChanged() {
    inputIdentity_.clear();  // the fields are made again with the new placeholders and notes
    // No previous state, so a language change never requests a dismiss or bounces the success
    // icon.
    render(nullptr);
}

void CredentialSetupView::render(const State* previous) {
    const State& state = store_->state();
    const bool success = state.currentStep == SetupStep::success;
    rebuildInput(state);  // in the success step: drops the last step's field
    if (success) {
        renderSuccess(state, previous);
    } else {
        renderStep(state);
    }
    stepPage_->setVisible(!success);
    successPage_->setVisible(success);
    // Fires only on the false-to-true change of shouldDismiss, so the request goes out once; a
    // render with no previous state never sends it.
    if (previous && !previous->shouldDismiss && state.shouldDismiss) {
        // Queued: the host may delete the view and its store, which must not happen inside a reduction.
        QMetaObject::invokeMethod(this, &CredentialSetupView::dismissRequested, Qt::QueuedConnection);
    }
}

void CredentialSetupView::renderStep(const State& state) {
    const bool credential = isCredentialMethod(state.method);
    const std::string caption = state.stepText();
    // The step caption shows only for PIN and password and only when it has text; the header's top
    // margin then shrinks from 32 to 12, as the indicator takes that space.
    const bool showIndicator = credential && !caption.empty();
    stepIndicator_->setVisible(showIndicator);
    stepIndicator_->setText(toQString(caption));
    header_->layout()->setContentsMargins(0, showIndicator ? 12 : 32, 0, 0);

    switch (state.method) {
        case UnlockMethod::pin:
            headerIcon_->setSymbol(Symbol::numberSquareFill);
            headerIcon_->setTint(SystemColor::blue);
            break;
        case UnlockMethod::password:
            headerIcon_->setSymbol(Symbol::keyFill);
            headerIcon_->setTint(SystemColor::purple);
            break;
        case UnlockMethod::touchID:
        case UnlockMethod::gesture:
            headerIcon_->setSymbol(Symbol::keyFill);
            headerIcon_->setTint(SystemColor::accent);
            break;
    }
    title_->setText(toQString(state.title()));
    subtitle_->setText(toQString(state.subtitle()));
    // An empty subtitle is hidden so that it leaves no blank row and spacing under the title.
    subtitle_->setVisible(!subtitle_->text().isEmpty());

    updateInput(state);

    errorRow_->setVisible(state.errorMessage.has_value());
    // With no message the row is hidden and its text cleared, so an old message cannot reappear.
    errorRow_->setText(toQString(state.errorMessage.value_or(std::string())));

    cancelButton_->setText(toQString(localized("credential.cancel")));
    // A running save cannot be taken back: Cancel waits for its answer.
    cancelButton_->setEnabled(!state.isSaving);
    renderPrimaryButton(state);
}

// Enables the button per method first, then applies the keyring overrides for PIN and password
// last, so that they win over the field checks.
void CredentialSetupView::renderPrimaryButton(const State& state) {
    bool enabled = false;
    QString label = toQString(localized("credential.continue"));
    switch (state.method) {
        case UnlockMethod::pin:
            // Example: "1234" and "123456" enable it, "12345" does not.
            enabled = State::isAcceptablePIN(pinFieldText(state));
            break;
        case UnlockMethod::password:
            if (state.currentStep == SetupStep::enterNew) {
                // A new password needs at least 8 by characterCount; the other password steps only
                // need a non-empty field.
                enabled = characterCount(state.newPassword) >= 8;
            } else {
                enabled = !passwordFieldText(state).empty();
            }
            break;
        case UnlockMethod::touchID:
        case UnlockMethod::gesture:
            // Two-entry form: while confirming, the button reads Save and needs a non-empty second
            // entry that matches the first.
            if (state.isConfirming) {
                label = toQString(localized("credential.save"));
                enabled = !state.secondEntry.empty() && state.entriesMatch();
            } else {
                enabled = state.isFirstEntryValid();
            }
            break;
    }
    if (isCredentialMethod(state.method)) {
        // After a failed existence check the button becomes Try Again and is enabled whatever the
        // field holds, because Continue then only retries the check.
        if (state.existenceCheckFailed) {
            label = toQString(localized("credential.tryAgain"));
            enabled = true;
        }
        // Checked after the retry override: a running save or check disables the button even in
        // the Try Again state.
        if (state.isSaving || state.isCheckingKeychain) {
            enabled = false;
        }
    }
    primaryButton_->setText(label);
    primaryButton_->setEnabled(enabled);
    // The label can change length, so the layout is asked to resize the button.
    primaryButton_->updateGeometry();
}

void CredentialSetupView::renderSuccess(const State& state, const State* previous) {
    successTitle_->setText(toQString(state.title()));
    successSubtitle_->setText(toQString(state.subtitle()));
    returning_->setText(toQString(localized("credential.returning")));
    doneButton_->setText(toQString(localized("credential.done")));
    // Bounces only when showingSuccess changes between renders, not on every re-render such as a
    // language change.
    if (previous && previous->showingSuccess != state.showingSuccess) {
        successIcon_->bounce();
    }
}

void CredentialSetupView::primaryTriggered() {
    const State& state = store_->state();
    // Only the two-entry methods save from this button, and only while confirming; PIN and
    // password always send Continue, also for a retry.
    if (!isCredentialMethod(state.method) && state.isConfirming) {
        store_->send(F::saveButtonTapped{});
    } else {
        store_->send(F::continueButtonTapped{});
    }
}

void CredentialSetupView::returnPressed() {
    if (!isVisible()) {
        return;
    }
    // On the success page Return acts as Done; on the step page it clicks the primary button only
    // when enabled, taking the same path as a mouse click.
    if (successPage_->isVisibleTo(this)) {
        doneButton_->click();
    } else if (primaryButton_->isEnabled()) {
        primaryButton_->click();
    }
}

void CredentialSetupView::escapePressed() {
    // Escape cancels only from the step page and only while Cancel is enabled, so it does nothing
    // on the success page or during a save.
    if (isVisible() && stepPage_->isVisibleTo(this) && cancelButton_->isEnabled()) {
        cancelButton_->click();
    }
}

}  // namespace lumenvale
