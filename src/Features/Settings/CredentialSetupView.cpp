#include "Features/Settings/CredentialSetupView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

#include "Components/Reveal.h"
#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/Symbol.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Features/Settings/FilteredPINTextField.h"
#include "Features/Settings/FilteredPasswordTextField.h"
#include "Features/Settings/PasswordStrengthIndicator.h"
#include "Services/LocalizationManager.h"
#include "Services/UnicodeText.h"

namespace lumenvale {
namespace {

using F = CredentialSetupFeature;

QString text(std::string_view key) {
    return QString::fromStdString(localized(key));
}

QString qs(const std::string& value) {
    return QString::fromStdString(value);
}

QString qs(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QColor faintGray(const QPalette& palette) {
    QColor gray = SystemColor::gray(palette);
    gray.setAlphaF(0.3f);
    return gray;
}

bool isCredentialMethod(UnlockMethod method) {
    return method == UnlockMethod::pin || method == UnlockMethod::password;
}

// A symbol and a text side by side, centred vertically.
QWidget* makeIconRow(QWidget* parent, SymbolView*& icon, TintedLabel*& label, Symbol symbol, int iconSize,
                     ColorFunction tint, const QFont& font, int spacing) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    icon = new SymbolView(symbol, iconSize, tint, row);
    label = new TintedLabel(tint, font, row);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QString pinPlaceholder(SetupStep step) {
    switch (step) {
        case SetupStep::enterCurrent:
            return text("credential.pin.placeholder.current");
        case SetupStep::confirmNew:
            return text("credential.pin.placeholder.confirm");
        default:
            return text("credential.pin.placeholder.new");
    }
}

QString passwordPlaceholder(SetupStep step) {
    switch (step) {
        case SetupStep::enterCurrent:
            return text("credential.password.placeholder.current");
        case SetupStep::confirmNew:
            return text("credential.password.placeholder.confirm");
        default:
            return text("credential.password.placeholder.new");
    }
}

}  // namespace

// The password field's box: the text background, clipped to a rounded rectangle, outlined in orange while
// a refused character is being reported.
class CredentialSetupView::FieldBox : public QWidget {
public:
    explicit FieldBox(QWidget* parent) : QWidget(parent) {}

    void setWarning(bool warning) {
        if (warning_ != warning) {
            warning_ = warning;
            update();
        }
    }
    QColor outlineColor() const { return warning_ ? SystemColor::orange(palette()) : faintGray(palette()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(outlineColor(), 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(box, 6, 6);
    }

private:
    bool warning_ = false;
};

// A plain button showing only a symbol, in the secondary colour; its whole frame takes clicks.
class CredentialSetupView::SymbolButton : public QAbstractButton {
public:
    SymbolButton(Symbol symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol) {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    Symbol symbol() const { return symbol_; }
    void setSymbol(Symbol symbol) {
        symbol_ = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF glyph(0, 0, 16, 16);
        glyph.moveCenter(QRectF(rect()).center());
        painter.fillPath(symbolPath(symbol_, glyph), SystemColor::secondaryLabel(palette()));
    }

private:
    Symbol symbol_;
};

CredentialSetupView::CredentialSetupView(std::shared_ptr<SetupStore> store, QWidget* parent)
    : QWidget(parent), store_(std::move(store)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(32, 0, 32, 32);
    root->setSpacing(0);
    buildStepPage();
    buildSuccessPage();
    root->addWidget(stepPage_, 1);
    root->addWidget(successPage_, 1);

    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &CredentialSetupView::returnPressed);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &CredentialSetupView::escapePressed);

    observation_ = store_->observe([this](const State& previous, const State&) { render(&previous); });
    languageObservation_ =
        LocalizationManager::shared().observe([self = QPointer<CredentialSetupView>(this)] {
            if (self) {
                QMetaObject::invokeMethod(
                    self, [self] { self->render(nullptr); }, Qt::QueuedConnection);
            }
        });
    render(nullptr);
}

CredentialSetupView::~CredentialSetupView() = default;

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
    inputArea_->setMaximumWidth(400);
    inputArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    inputLayout_ = new QVBoxLayout(inputArea_);
    inputLayout_->setContentsMargins(0, 0, 0, 0);
    inputLayout_->setSpacing(0);
    inputRow->addStretch(1);
    inputRow->addWidget(inputArea_, 1000);
    inputRow->addStretch(1);
    page->addLayout(inputRow);

    SymbolView* errorIcon = nullptr;
    errorRow_ = makeIconRow(stepPage_, errorIcon, errorText_, Symbol::exclamationmarkTriangleFill, 13,
                            SystemColor::red, Font::descriptionText(), 6);
    errorRow_->setObjectName("errorRow");
    errorText_->setObjectName("errorText");
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    // Centred as a whole, and wrapping only when the page is too narrow for the message.
    static_cast<QHBoxLayout*>(errorRow_->layout())->insertStretch(0, 1);
    page->addWidget(errorRow_);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(12);
    cancelButton_ = new StyledButton(text("credential.cancel"), StyledButton::Style::bordered,
                                     QMargins(16, 8, 16, 8), stepPage_);
    cancelButton_->setObjectName("cancelButton");
    primaryButton_ = new StyledButton(text("credential.continue"), StyledButton::Style::borderedProminent,
                                      QMargins(16, 8, 16, 8), stepPage_);
    primaryButton_->setObjectName("primaryButton");
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    buttons->addWidget(primaryButton_);
    page->addLayout(buttons);
    page->addStretch(1);

    connect(cancelButton_, &QPushButton::clicked, this, [this] { store_->send(F::cancelButtonTapped{}); });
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
    doneButton_ = new StyledButton(text("credential.done"), StyledButton::Style::borderedProminent,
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

void CredentialSetupView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::windowBackground(palette()));
}

void CredentialSetupView::render(const State* previous) {
    const State& state = store_->state();
    const bool success = state.currentStep == SetupStep::success;
    if (success) {
        rebuildInput(state);  // drops the last step's field
        renderSuccess(state, previous);
    } else {
        renderStep(state);
    }
    stepPage_->setVisible(!success);
    successPage_->setVisible(success);
    if (previous && !previous->shouldDismiss && state.shouldDismiss) {
        // Queued: the host may delete the view and its store, which must not happen inside a reduction.
        QMetaObject::invokeMethod(this, &CredentialSetupView::dismissRequested, Qt::QueuedConnection);
    }
}

void CredentialSetupView::renderStep(const State& state) {
    const bool credential = isCredentialMethod(state.method);
    const std::string caption = state.stepText();
    const bool showIndicator = credential && !caption.empty();
    stepIndicator_->setVisible(showIndicator);
    stepIndicator_->setText(qs(caption));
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
    title_->setText(qs(state.title()));
    subtitle_->setText(qs(state.subtitle()));
    subtitle_->setVisible(!subtitle_->text().isEmpty());

    rebuildInput(state);
    updateInput(state);

    errorRow_->setVisible(state.errorMessage.has_value());
    errorText_->setText(qs(state.errorMessage.value_or(std::string())));

    cancelButton_->setText(text("credential.cancel"));
    // A running save cannot be taken back: Cancel waits for its answer.
    cancelButton_->setEnabled(!state.isSaving);
    renderPrimaryButton(state);
}

void CredentialSetupView::renderPrimaryButton(const State& state) {
    bool enabled = false;
    QString label = text("credential.continue");
    switch (state.method) {
        case UnlockMethod::pin:
            enabled = State::isAcceptablePIN(pinFieldText(state));
            break;
        case UnlockMethod::password:
            switch (state.currentStep) {
                case SetupStep::enterNew:
                    enabled = characterCount(state.newPassword) >= 8;
                    break;
                default:
                    enabled = !passwordFieldText(state).empty();
                    break;
            }
            break;
        case UnlockMethod::touchID:
        case UnlockMethod::gesture:
            if (state.isConfirming) {
                label = text("credential.save");
                enabled = !state.secondEntry.empty() && state.entriesMatch();
            } else {
                enabled = state.isFirstEntryValid();
            }
            break;
    }
    if (isCredentialMethod(state.method)) {
        if (state.existenceCheckFailed) {
            label = text("credential.tryAgain");
            enabled = true;
        }
        if (state.isSaving || state.isCheckingKeychain) {
            enabled = false;
        }
    }
    primaryButton_->setText(label);
    primaryButton_->setEnabled(enabled);
    primaryButton_->updateGeometry();
}

void CredentialSetupView::renderSuccess(const State& state, const State* previous) {
    successTitle_->setText(qs(state.title()));
    successSubtitle_->setText(qs(state.subtitle()));
    returning_->setText(text("credential.returning"));
    doneButton_->setText(text("credential.done"));
    if (previous && previous->showingSuccess != state.showingSuccess) {
        successIcon_->bounce();
    }
}

void CredentialSetupView::rebuildInput(const State& state) {
    QString identity;
    if (state.currentStep != SetupStep::success) {
        identity = qs(rawValue(state.method)) + "|" + qs(caseName(state.currentStep));
        if (state.method == UnlockMethod::password) {
            identity += state.isPasswordVisible ? "|pwfield-true" : "|pwfield-false";
        } else if (!isCredentialMethod(state.method)) {
            identity += state.isConfirming ? "|confirming" : "|first";
        }
    }
    if (identity == inputIdentity_ && (inputContent_ || identity.isEmpty())) {
        return;
    }
    inputIdentity_ = identity;
    if (inputContent_) {
        // Later: an edit of the old field may still be on the stack.
        inputContent_->hide();
        inputLayout_->removeWidget(inputContent_);
        inputContent_->deleteLater();
    }
    inputContent_ = nullptr;
    pinField_ = nullptr;
    validationRow_ = nullptr;
    validationIcon_ = nullptr;
    validationText_ = nullptr;
    passwordBox_ = nullptr;
    passwordField_ = nullptr;
    eyeButton_ = nullptr;
    warningRow_ = nullptr;
    strengthIndicator_ = nullptr;
    genericField_ = nullptr;
    genericLine_ = nullptr;
    genericLineIcon_ = nullptr;
    genericLineText_ = nullptr;
    if (identity.isEmpty()) {
        return;
    }
    inputContent_ = new QWidget(inputArea_);
    auto* content = new QVBoxLayout(inputContent_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(6);
    content->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    switch (state.method) {
        case UnlockMethod::pin:
            buildPINInput(state);
            break;
        case UnlockMethod::password:
            buildPasswordInput(state);
            break;
        case UnlockMethod::touchID:
        case UnlockMethod::gesture:
            buildGenericInput(state);
            break;
    }
    inputLayout_->addWidget(inputContent_);
}

void CredentialSetupView::buildPINInput(const State& state) {
    auto* content = static_cast<QVBoxLayout*>(inputContent_->layout());
    const QString step = qs(caseName(state.currentStep));
    const QString key = step + "-" + step;
    pinField_ = new FilteredPINTextField(pinPlaceholder(state.currentStep), 6, true, key, inputContent_);
    pinField_->setObjectName("pinField");
    pinField_->setFixedHeight(22);
    pinField_->setBoundText(qs(pinFieldText(state)));
    content->addWidget(pinField_);
    connect(pinField_, &FilteredTextField::boundTextEdited, this, [this](const QString& edited) {
        if (auto action = pinEditAction(store_->state().currentStep, edited.toStdString())) {
            store_->send(std::move(*action));
        }
    });

    validationRow_ = makeIconRow(inputContent_, validationIcon_, validationText_, Symbol::checkmarkCircleFill,
                                 12, SystemColor::green, Font::descriptionText(), 4);
    validationRow_->setObjectName("validationRow");
    validationText_->setObjectName("validationText");
    validationRow_->hide();
    content->addWidget(validationRow_);
}

void CredentialSetupView::buildPasswordInput(const State& state) {
    auto* content = static_cast<QVBoxLayout*>(inputContent_->layout());
    auto* stack = new QWidget(inputContent_);
    auto* stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(8);

    passwordBox_ = new FieldBox(stack);
    passwordBox_->setObjectName("passwordBox");
    auto* box = new QHBoxLayout(passwordBox_);
    box->setContentsMargins(12, 8, 12, 8);
    box->setSpacing(8);
    const QString step = qs(caseName(state.currentStep));
    passwordField_ = new FilteredPasswordTextField(passwordPlaceholder(state.currentStep),
                                                   !state.isPasswordVisible, true, step, passwordBox_);
    passwordField_->setObjectName("passwordField");
    passwordField_->setFrame(false);
    passwordField_->setFixedHeight(22);
    passwordField_->setBoundText(qs(passwordFieldText(state)));
    eyeButton_ = new SymbolButton(Symbol::eyeFill, passwordBox_);
    eyeButton_->setObjectName("eyeButton");
    box->addWidget(passwordField_, 1);
    box->addWidget(eyeButton_);
    stackLayout->addWidget(passwordBox_);

    SymbolView* warningIcon = nullptr;
    TintedLabel* warningText = nullptr;
    warningRow_ = makeIconRow(stack, warningIcon, warningText, Symbol::exclamationmarkTriangleFill, 11,
                              SystemColor::orange, Font::system(11), 4);
    warningRow_->setObjectName("warningRow");
    warningText->setText(text("credential.password.invalidChars"));
    warningRow_->setVisible(state.showInvalidCharacterWarning);
    stackLayout->addWidget(warningRow_);

    auto* allowed = new TintedLabel(SystemColor::secondaryLabel, Font::system(10), stack);
    allowed->setObjectName("allowedCharacters");
    allowed->setOpacity(0.7);
    allowed->setWordWrap(true);
    allowed->setText(text("credential.password.allowedChars"));
    stackLayout->addWidget(allowed);
    content->addWidget(stack);

    strengthIndicator_ = new PasswordStrengthIndicator(QString(), inputContent_);
    strengthIndicator_->setObjectName("strengthIndicator");
    strengthIndicator_->hide();
    content->addWidget(strengthIndicator_);

    connect(passwordField_, &FilteredTextField::boundTextEdited, this, [this](const QString& edited) {
        if (auto action = passwordEditAction(store_->state().currentStep, edited.toStdString())) {
            store_->send(std::move(*action));
        }
    });
    connect(passwordField_, &FilteredPasswordTextField::invalidCharacter, this,
            [this] { store_->send(F::showInvalidCharacterWarning{}); });
    connect(eyeButton_, &QAbstractButton::clicked, this,
            [this] { store_->send(F::togglePasswordVisibility{}); });
}

void CredentialSetupView::buildGenericInput(const State& state) {
    auto* content = static_cast<QVBoxLayout*>(inputContent_->layout());
    genericField_ = new QLineEdit(inputContent_);
    genericField_->setObjectName("genericField");
    genericField_->setEchoMode(QLineEdit::Password);
    genericField_->setFont(Font::bodyText());
    genericField_->setPlaceholderText(state.isConfirming ? text("credential.password.placeholder.confirm")
                                                         : text("credential.password.placeholder.new"));
    genericField_->setText(qs(state.isConfirming ? state.secondEntry : state.firstEntry));
    content->addWidget(genericField_);
    genericLine_ = makeIconRow(inputContent_, genericLineIcon_, genericLineText_, Symbol::checkmarkCircleFill,
                               12, SystemColor::green, Font::descriptionText(), 4);
    genericLine_->setObjectName("genericLine");
    genericLine_->hide();
    content->addWidget(genericLine_);
    connect(genericField_, &QLineEdit::textEdited, this, [this](const QString& edited) {
        if (store_->state().isConfirming) {
            store_->send(F::secondEntryChanged{edited.toStdString()});
        } else {
            store_->send(F::firstEntryChanged{edited.toStdString()});
        }
    });
}

void CredentialSetupView::updateInput(const State& state) {
    if (pinField_) {
        pinField_->setBoundText(qs(pinFieldText(state)));
        const ValidationState& validation = state.validationState;
        const bool shown = validation.kind() != ValidationState::Kind::empty;
        if (auto reason = validation.errorReason()) {
            validationIcon_->setSymbol(Symbol::exclamationmarkTriangleFill);
            validationIcon_->setTint(SystemColor::red);
            validationText_->setTint(SystemColor::red);
            validationText_->setText(text(messageKey(*reason)));
        } else if (shown) {
            validationIcon_->setSymbol(Symbol::checkmarkCircleFill);
            validationIcon_->setTint(SystemColor::green);
            validationText_->setTint(SystemColor::green);
            validationText_->setText(text("credential.pin.formatCorrect"));
        }
        setRevealed(validationRow_, shown, Reveal::fade);
    }
    if (passwordField_) {
        passwordField_->setBoundText(qs(passwordFieldText(state)));
        passwordBox_->setWarning(state.showInvalidCharacterWarning);
        eyeButton_->setSymbol(state.isPasswordVisible ? Symbol::eyeSlashFill : Symbol::eyeFill);
        setRevealed(warningRow_, state.showInvalidCharacterWarning, Reveal::fadeAndSlideFromTop);
        const bool rate = state.currentStep == SetupStep::enterNew && !state.newPassword.empty();
        strengthIndicator_->setPassword(rate ? qs(state.newPassword) : QString());
        strengthIndicator_->setVisible(rate);
    }
    if (genericField_) {
        const QString wanted = qs(state.isConfirming ? state.secondEntry : state.firstEntry);
        if (genericField_->text() != wanted) {
            genericField_->setText(wanted);
        }
        std::optional<std::string> problem =
            state.isConfirming ? state.secondEntryError() : state.firstEntryError();
        const bool fine = state.isConfirming ? state.entriesMatch() : state.isFirstEntryValid();
        if (problem) {
            genericLineIcon_->hide();
            genericLineText_->setTint(state.isConfirming ? SystemColor::red : SystemColor::orange);
            genericLineText_->setText(qs(*problem));
        } else if (fine) {
            genericLineIcon_->show();
            genericLineText_->setTint(SystemColor::green);
            genericLineText_->setText(state.isConfirming ? text("credential.match")
                                                         : text("credential.valid"));
        }
        genericLine_->setVisible(problem.has_value() || fine);
    }
}

void CredentialSetupView::primaryTriggered() {
    const State& state = store_->state();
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
    if (successPage_->isVisibleTo(this)) {
        doneButton_->click();
    } else if (primaryButton_->isEnabled()) {
        primaryButton_->click();
    }
}

void CredentialSetupView::escapePressed() {
    if (isVisible() && stepPage_->isVisibleTo(this) && cancelButton_->isEnabled()) {
        cancelButton_->click();
    }
}

}  // namespace lumenvale
