#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

#include "App/AppFeature.h"
#include "Features/Settings/CredentialSetupFeature.h"
#include "Features/Settings/UnlockMethodSettingsFeature.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace lumenvale {

class ControlBackgroundStyle;
class CredentialSetupView;
class DeleteVerificationView;
class Divider;
class SectionHeader;
class SecurityStatusRow;
class StyledButton;
class SymbolTextRow;
class TintedLabel;

// The settings window's page for the unlock method: its own back control, the status of the PIN, the
// password and fingerprint unlock with the controls that set them up, delete the password or turn
// fingerprint unlock on and off, the choice of the method, the configuration of the chosen one and its
// description. The PIN and password set-up flows are pushed over the page, each in a new store; the
// password is deleted only after it has been typed again in a sheet.
//
// The page's logic is UnlockMethodSettingsFeature, in a store of the page's own (the root's executor and
// dependencies); the root's method reaches it at every change, and what it asks of the root is sent as
// `settingsChanged` with the record current at that moment.
class UnlockMethodSettingsView : public QWidget {
    Q_OBJECT

public:
    using PageStore = Store<UnlockMethodSettingsFeature>;
    using SetupStore = Store<CredentialSetupFeature>;

    explicit UnlockMethodSettingsView(Store<AppFeature>& root, QWidget* parent = nullptr);
    ~UnlockMethodSettingsView() override;

    PageStore& pageStore() { return *page_; }
    // The set-up flow shown over the page now, if any, and the deletion sheet while it is open.
    CredentialSetupView* setupView() const;
    DeleteVerificationView* deleteSheet() const;

signals:
    // The back control: the owner returns to the settings page.
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class BackButton;
    class MethodRow;
    class ConfigureRow;

    void buildPage();
    QWidget* buildDestination();
    void render();
    void renderStatus(const UnlockMethodSettingsFeature::State& state);
    void renderMethods(const UnlockMethodSettingsFeature::State& state);
    void renderConfigure(const UnlockMethodSettingsFeature::State& state);
    void syncDestination(const UnlockMethodSettingsFeature::State& state);
    void syncSheet(const UnlockMethodSettingsFeature::State& state);
    void leaveDestination();
    void closeDestination();
    void forwardToRoot(const UnlockMethodSettingsFeature::Action& action);

    Store<AppFeature>& root_;
    std::unique_ptr<PageStore> page_;
    ObserverToken rootObservation_;
    ObserverToken pageObservation_;
    ObserverToken languageObservation_;

    QStackedWidget* stack_;
    QWidget* mainPage_;

    SectionHeader* statusHeader_;
    QWidget* progressLine_;
    TintedLabel* progressText_;
    QWidget* checkError_;
    SymbolTextRow* checkErrorText_;
    StyledButton* retryButton_;
    Divider* checkErrorDivider_;
    SecurityStatusRow* pinRow_;
    Divider* pinDivider_;
    SecurityStatusRow* passwordRow_;
    Divider* passwordDivider_;
    SecurityStatusRow* touchIDRow_;

    SectionHeader* methodHeader_;
    std::array<MethodRow*, 4> methodRows_{};

    SectionHeader* configureHeader_;
    std::array<ConfigureRow*, 4> configureRows_{};
    TintedLabel* description_;

    QWidget* destination_;
    QAbstractButton* destinationBack_;
    QLabel* destinationTitle_;
    QWidget* destinationHost_;
    QPointer<CredentialSetupView> setupView_;
    std::shared_ptr<SetupStore> setupStore_;
    ObserverToken setupObservation_;
    QPointer<DeleteVerificationView> deleteSheet_;
};

}  // namespace lumenvale
