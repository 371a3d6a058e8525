#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "Features/Settings/CredentialSetupFeature.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace lumenvale {

class FilteredPasswordTextField;
class FilteredPINTextField;
class PasswordStrengthIndicator;
class StyledButton;
class SymbolTextRow;
class SymbolView;
class TintedLabel;

// The screen through which the user sets or changes the PIN or the password. It shows one set-up store:
// the step indicator, the header, the input of the current step with its messages, Cancel and the primary
// button, or the success view. Every control sends an action; the fields show the store's state after the
// feature has handled it. It asks for an existence check each time it comes on screen, and asks its host
// to close it (dismissRequested) once the flow is over.
class CredentialSetupView : public QWidget {
    Q_OBJECT

public:
    using SetupStore = Store<CredentialSetupFeature>;
    using State = CredentialSetupFeature::State;
    using Action = CredentialSetupFeature::Action;

    explicit CredentialSetupView(std::shared_ptr<SetupStore> store, QWidget* parent = nullptr);
    ~CredentialSetupView() override;

    const std::shared_ptr<SetupStore>& store() const { return store_; }

    // The wiring of the fields: what a step's field shows and which action an edit of it sends. The
    // success step shows nothing and drops edits.
    static std::string pinFieldText(const State& state);
    static std::string passwordFieldText(const State& state);
    static std::optional<Action> pinEditAction(SetupStep step, std::string text);
    static std::optional<Action> passwordEditAction(SetupStep step, std::string text);

signals:
    // The flow is over (the feature set shouldDismiss): the host closes the view. Emitted once, after the
    // reduction that ended the flow has finished.
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class FieldBox;
    class SymbolButton;

    void buildStepPage();
    void buildSuccessPage();
    void render(const State* previous);
    void renderStep(const State& state);
    void renderSuccess(const State& state, const State* previous);
    void renderPrimaryButton(const State& state);
    void rebuildInput(const State& state);
    void buildPINInput(const State& state);
    void buildPasswordInput(const State& state);
    void buildGenericInput(const State& state);
    void updateInput(const State& state);
    void primaryTriggered();
    void returnPressed();
    void escapePressed();
    void languageChanged();

    std::shared_ptr<SetupStore> store_;
    ObserverToken observation_;
    ObserverToken languageObservation_;

    // The step layout.
    QWidget* stepPage_ = nullptr;
    TintedLabel* stepIndicator_ = nullptr;
    QWidget* header_ = nullptr;
    SymbolView* headerIcon_ = nullptr;
    QLabel* title_ = nullptr;
    TintedLabel* subtitle_ = nullptr;
    QWidget* inputArea_ = nullptr;
    QVBoxLayout* inputLayout_ = nullptr;
    SymbolTextRow* errorRow_ = nullptr;
    StyledButton* cancelButton_ = nullptr;
    StyledButton* primaryButton_ = nullptr;

    // The input of the current step; replaced whenever its identity changes.
    QString inputIdentity_;
    QWidget* inputContent_ = nullptr;
    FilteredPINTextField* pinField_ = nullptr;
    SymbolTextRow* validationRow_ = nullptr;
    FieldBox* passwordBox_ = nullptr;
    FilteredPasswordTextField* passwordField_ = nullptr;
    SymbolButton* eyeButton_ = nullptr;
    SymbolTextRow* warningRow_ = nullptr;
    PasswordStrengthIndicator* strengthIndicator_ = nullptr;
    QLineEdit* genericField_ = nullptr;
    SymbolTextRow* genericLine_ = nullptr;

    // The success layout.
    QWidget* successPage_ = nullptr;
    SymbolView* successIcon_ = nullptr;
    QLabel* successTitle_ = nullptr;
    TintedLabel* successSubtitle_ = nullptr;
    TintedLabel* returning_ = nullptr;
    StyledButton* doneButton_ = nullptr;
};

}  // namespace lumenvale
