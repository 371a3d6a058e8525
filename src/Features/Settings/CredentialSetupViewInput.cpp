// The input area of CredentialSetupView: a PIN field with its validation row, a password field with its
// box, eye button, notes and strength meter, or the generic two-entry form.

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

#include "Components/Reveal.h"
#include "Components/StyleTokens.h"
#include "Components/Symbol.h"
#include "Components/SymbolTextRow.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Features/Settings/CredentialSetupView.h"
#include "Features/Settings/FilteredPINTextField.h"
#include "Features/Settings/FilteredPasswordTextField.h"
#include "Features/Settings/PasswordStrengthIndicator.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using F = CredentialSetupFeature;

// Picks the PIN placeholder by step: enterCurrent and confirmNew have their own keys, and every
// other step, enterNew included, falls to the "new" text.
QString pinPlaceholder(SetupStep step) {
    switch (step) {
        case SetupStep::enterCurrent:
            return toQString(localized("credential.pin.placeholder.current"));
        case SetupStep::confirmNew:
            return toQString(localized("credential.pin.placeholder.confirm"));
        default:
            return toQString(localized("credential.pin.placeholder.new"));
    }
}

// Same choice as pinPlaceholder, with the password keys.
QString passwordPlaceholder(SetupStep step) {
    switch (step) {
        case SetupStep::enterCurrent:
            return toQString(localized("credential.password.placeholder.current"));
        case SetupStep::confirmNew:
            return toQString(localized("credential.password.placeholder.confirm"));
        default:
            return toQString(localized("credential.password.placeholder.new"));
    }
}

}  // namespace

// The password field's box: the text background, clipped to a rounded rectangle, outlined in orange while
// a refused character is being reported.
class CredentialSetupView::FieldBox : public QWidget {
public:
    explicit FieldBox(QWidget* parent) : QWidget(parent) {}

    // Repaints only when the flag actually changes, so updateInput can call this on every render
    // without scheduling needless paints.
    void setWarning(bool warning) {
        if (warning_ != warning) {
            warning_ = warning;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Insets by half a pixel so the 1-pixel pen lands on whole pixels and the outline is not
        // clipped at the edge; a 200 × 38 box draws from (0.5, 0.5) to (199.5, 37.5).
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The outline is orange while warning, and gray with alpha 0.3 otherwise.
        const QColor outline =
            warning_ ? SystemColor::orange(palette()) : withAlpha(SystemColor::gray(palette()), 0.3);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(box, 6, 6);
    }

private:
    bool warning_ = false;
};

// A plain button showing only a symbol, in the secondary colour; its whole 30 × 30 frame takes clicks.
class CredentialSetupView::SymbolButton : public QAbstractButton {
public:
    // Tab focus only: clicking the button does not take keyboard focus away from the password
    // field beside it.
    SymbolButton(Symbol symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol) {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    // Repaints only on a real change, like FieldBox::setWarning.
    void setSymbol(Symbol symbol) {
        if (symbol_ != symbol) {
            symbol_ = symbol;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The glyph is a 14 × 14 square centred in the frame; in the 30 × 30 button it spans 8 to
        // 22 on each axis.
        QRectF glyph(0, 0, 14, 14);
        glyph.moveCenter(QRectF(rect()).center());
        painter.fillPath(symbolPath(symbol_, glyph), SystemColor::secondaryLabel(palette()));
    }

private:
    Symbol symbol_;
};

// Builds an identity from the method, the step and the one flag that decides which widget each
// method needs, and tears down and rebuilds the input only when that identity changes, so ordinary
// edits keep the same field; for the password method at enterNew, toggling visibility turns
// "…|enterNew|pwfield-false" into "…|enterNew|pwfield-true" and forces a new field.
void CredentialSetupView::rebuildInput(const State& state) {
    QString identity;
    // The success step leaves the identity empty, which means no input at all.
    if (state.currentStep != SetupStep::success) {
        identity = toQString(rawValue(state.method)) + "|" + toQString(caseName(state.currentStep));
        if (state.method == UnlockMethod::password) {
            identity += state.isPasswordVisible ? "|pwfield-true" : "|pwfield-false";
        } else if (state.method != UnlockMethod::pin) {
            identity += state.isConfirming ? "|confirming" : "|first";
        }
    }
    // Keeps the current input when the identity is unchanged and either content exists or none is
    // wanted; a non-empty identity with no content still gets built.
    if (identity == inputIdentity_ && (inputContent_ || identity.isEmpty())) {
        return;
    }
    inputIdentity_ = identity;
    if (inputContent_) {
        // Deleted later: an edit of the old field may still be on the stack.
        inputContent_->hide();
        // Taken out of the layout at once, so the new content is the only input item even before
        // the old widget is actually deleted.
        inputLayout_->removeWidget(inputContent_);
        inputContent_->deleteLater();
    }
    // Every cached child pointer belonged to the old content, so all are cleared together;
    // updateInput tests these pointers to learn which kind of input exists.
    inputContent_ = nullptr;
    pinField_ = nullptr;
    validationRow_ = nullptr;
    passwordBox_ = nullptr;
    passwordField_ = nullptr;
    eyeButton_ = nullptr;
    warningRow_ = nullptr;
    strengthIndicator_ = nullptr;
    genericField_ = nullptr;
    genericLine_ = nullptr;
    if (identity.isEmpty()) {
        return;
    }
    // The content's layout is owned by inputContent_; the build functions fetch it back through
    // layout().
    inputContent_ = new QWidget(inputArea_);
    auto* content = new QVBoxLayout(inputContent_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(6);
    // touchID and gesture share the generic two-entry form.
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

// Builds a 6-digit, autofocusing PIN field bound to the state's text, with a hidden validation row
// that updateInput fills and reveals.
void CredentialSetupView::buildPINInput(const State& state) {
    auto* content = static_cast<QVBoxLayout*>(inputContent_->layout());
    // The focus key is also the field's identity: each step makes a new field that focuses itself.
    const QString step = toQString(caseName(state.currentStep));
    // At confirmNew, for example, the focus key is "confirmNew-confirmNew".
    pinField_ = new FilteredPINTextField(pinPlaceholder(state.currentStep), 6, true, step + "-" + step,
                                         inputContent_);
    pinField_->setObjectName("pinField");
    pinField_->setFixedHeight(22);
    pinField_->setBoundText(toQString(pinFieldText(state)));
    content->addWidget(pinField_);
    // Reads the step from the store at edit time rather than capturing it, since the same field
    // lives across many renders; when pinEditAction gives nothing, as for success, no action is
    // sent.
    connect(pinField_, &FilteredTextField::boundTextEdited, this, [this](const QString& edited) {
        if (auto action = pinEditAction(store_->state().currentStep, edited.toStdString())) {
            store_->send(std::move(*action));
        }
    });

    // Starts hidden; updateInput sets its symbol, tint and text and fades it in.
    validationRow_ =
        new SymbolTextRow(Symbol::checkmarkCircleFill, 12, SystemColor::green, Font::descriptionText(), 4,
                          SymbolTextRow::Placement::leading, inputContent_);
    validationRow_->setObjectName("validationRow");
    validationRow_->label()->setObjectName("validationText");
    validationRow_->hide();
    content->addWidget(validationRow_);
}

// Builds a stack of the boxed field with its eye button, the invalid-character warning and the
// allowed-characters note, with the strength meter below the stack.
void CredentialSetupView::buildPasswordInput(const State& state) {
    auto* content = static_cast<QVBoxLayout*>(inputContent_->layout());
    auto* stack = new QWidget(inputContent_);
    auto* stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(8);

    // The box's 12 and 8 margins keep the field and the eye button inside its drawn rounded
    // rectangle.
    passwordBox_ = new FieldBox(stack);
    passwordBox_->setObjectName("passwordBox");
    auto* box = new QHBoxLayout(passwordBox_);
    box->setContentsMargins(12, 8, 12, 8);
    box->setSpacing(8);
    // Showing or hiding the password makes a new field of the other kind (the identity carries the choice).
    passwordField_ =
        new FilteredPasswordTextField(passwordPlaceholder(state.currentStep), !state.isPasswordVisible, true,
                                      toQString(caseName(state.currentStep)), passwordBox_);
    passwordField_->setObjectName("passwordField");
    passwordField_->setFrame(false);
    passwordField_->setFixedHeight(22);
    passwordField_->setBoundText(toQString(passwordFieldText(state)));
    eyeButton_ = new SymbolButton(Symbol::eyeFill, passwordBox_);
    eyeButton_->setObjectName("eyeButton");
    // Stretch factor 1 gives the field all the width the 30-pixel eye button leaves.
    box->addWidget(passwordField_, 1);
    box->addWidget(eyeButton_);
    stackLayout->addWidget(passwordBox_);

    warningRow_ = new SymbolTextRow(Symbol::exclamationmarkTriangleFill, 11, SystemColor::orangeText,
                                    Font::system(11), 4, SymbolTextRow::Placement::leading, stack);
    warningRow_->setObjectName("warningRow");
    warningRow_->setText(toQString(localized("credential.password.invalidChars")));
    // Taken from the state at build time, so a field rebuilt by toggling visibility keeps a
    // warning that is still active.
    warningRow_->setVisible(state.showInvalidCharacterWarning);
    stackLayout->addWidget(warningRow_);

    auto* allowed = new TintedLabel(SystemColor::secondaryLabel, Font::system(10), stack);
    allowed->setObjectName("allowedCharacters");
    allowed->setOpacity(0.7);
    allowed->setWordWrap(true);
    allowed->setText(toQString(localized("credential.password.allowedChars")));
    stackLayout->addWidget(allowed);
    content->addWidget(stack);

    // Starts empty and hidden; updateInput rates the password and shows the meter only when rating
    // applies.
    strengthIndicator_ = new PasswordStrengthIndicator(QString(), inputContent_);
    strengthIndicator_->setObjectName("strengthIndicator");
    strengthIndicator_->hide();
    content->addWidget(strengthIndicator_);

    connect(passwordField_, &FilteredTextField::boundTextEdited, this, [this](const QString& edited) {
        if (auto action = passwordEditAction(store_->state().currentStep, edited.toStdString())) {
            store_->send(std::move(*action));
        }
    });
    // A refused character only sends the action; the resulting state flag then drives the orange
    // outline and the warning row in updateInput.
    connect(passwordField_, &FilteredPasswordTextField::invalidCharacter, this,
            [this] { store_->send(F::showInvalidCharacterWarning{}); });
    connect(eyeButton_, &QAbstractButton::clicked, this,
            [this] { store_->send(F::togglePasswordVisibility{}); });
}

// Builds a masked QLineEdit holding the first entry, or the second while confirming, and a message
// row below it.
void CredentialSetupView::buildGenericInput(const State& state) {
    auto* content = static_cast<QVBoxLayout*>(inputContent_->layout());
    genericField_ = new QLineEdit(inputContent_);
    genericField_->setObjectName("genericField");
    genericField_->setEchoMode(QLineEdit::Password);
    genericField_->setFont(Font::bodyText());
    genericField_->setPlaceholderText(state.isConfirming
                                          ? toQString(localized("credential.password.placeholder.confirm"))
                                          : toQString(localized("credential.password.placeholder.new")));
    // Since the identity carries the confirming flag, moving to confirmation builds a new field
    // that starts from the second entry.
    genericField_->setText(toQString(state.isConfirming ? state.secondEntry : state.firstEntry));
    content->addWidget(genericField_);
    genericLine_ =
        new SymbolTextRow(Symbol::checkmarkCircleFill, 12, SystemColor::green, Font::descriptionText(), 4,
                          SymbolTextRow::Placement::leading, inputContent_);
    genericLine_->setObjectName("genericLine");
    genericLine_->hide();
    content->addWidget(genericLine_);
    // Every change but ours (set quietly): textEdited misses an undo, which empties a masked field.
    connect(genericField_, &QLineEdit::textChanged, this, [this](const QString& edited) {
        // The confirming flag is read from the store when the text changes, so each change goes to
        // the entry currently being typed.
        if (store_->state().isConfirming) {
            store_->send(F::secondEntryChanged{edited.toStdString()});
        } else {
            store_->send(F::firstEntryChanged{edited.toStdString()});
        }
    });
}

// Refreshes the existing input from the state without rebuilding it; each block runs only for the
// input kind that rebuildInput created, since the other pointers are null.
void CredentialSetupView::updateInput(const State& state) {
    if (pinField_) {
        pinField_->setBoundText(toQString(pinFieldText(state)));
        const ValidationState& validation = state.validationState;
        // An error reason takes precedence over a valid state; a valid state shows the
        // format-correct text with a green check.
        if (auto reason = validation.errorReason()) {
            validationRow_->symbolView()->setSymbol(Symbol::exclamationmarkTriangleFill);
            validationRow_->setTint(SystemColor::red);
            validationRow_->setText(toQString(localized(messageKey(*reason))));
        } else if (validation.kind() == ValidationState::Kind::valid) {
            validationRow_->symbolView()->setSymbol(Symbol::checkmarkCircleFill);
            validationRow_->setTint(SystemColor::green);
            validationRow_->setText(toQString(localized("credential.pin.formatCorrect")));
        }
        // The row fades in for any non-empty validation, so an untouched field shows no message.
        setRevealed(validationRow_, validation.kind() != ValidationState::Kind::empty, Reveal::fade);
    }
    if (passwordField_) {
        passwordField_->setBoundText(toQString(passwordFieldText(state)));
        passwordBox_->setWarning(state.showInvalidCharacterWarning);
        eyeButton_->setSymbol(state.isPasswordVisible ? Symbol::eyeSlashFill : Symbol::eyeFill);
        setRevealed(warningRow_, state.showInvalidCharacterWarning, Reveal::fadeAndSlideFromTop);
        // Strength is rated only while entering a new, non-empty password; on other steps, or once
        // the text is cleared, the meter gets an empty string and is hidden.
        const bool rate = state.currentStep == SetupStep::enterNew && !state.newPassword.empty();
        strengthIndicator_->setPassword(rate ? toQString(state.newPassword) : QString());
        strengthIndicator_->setVisible(rate);
    }
    if (genericField_) {
        const QString wanted = toQString(state.isConfirming ? state.secondEntry : state.firstEntry);
        // Writes only on a real difference, with signals blocked: the store's echo of the user's
        // own typing leaves the field, its cursor and its undo history alone, and the write does
        // not come back as a change action.
        if (genericField_->text() != wanted) {
            const QSignalBlocker quiet(genericField_);
            genericField_->setText(wanted);
        }
        const std::optional<std::string> problem =
            state.isConfirming ? state.secondEntryError() : state.firstEntryError();
        const bool fine = state.isConfirming ? state.entriesMatch() : state.isFirstEntryValid();
        // A problem is shown without a symbol, red while confirming and orange on the first entry;
        // with no problem a green check appears only when the entries match or the first is valid,
        // and otherwise the row is hidden.
        if (problem) {
            genericLine_->symbolView()->hide();
            genericLine_->setTint(state.isConfirming ? SystemColor::red : SystemColor::orangeText);
            genericLine_->setText(toQString(*problem));
        } else if (fine) {
            genericLine_->symbolView()->show();
            genericLine_->setTint(SystemColor::green);
            genericLine_->setText(state.isConfirming ? toQString(localized("credential.match"))
                                                     : toQString(localized("credential.valid")));
        }
        genericLine_->setVisible(problem.has_value() || fine);
    }
}

}  // namespace lumenvale
