#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

#include "App/AppFeature.h"
#include "App/SettingsViewModel.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QLabel;
class QStackedWidget;

namespace lumenvale {

class ActivityIndicator;
class InitialPINSetupView;
class SettingsMainContentView;
class StyledButton;
class TintedLabel;

// The settings window. Each time it is shown it checks which unlock methods are configured (see
// SettingsViewModel) and shows, by the answer, the progress of its first check, the error of a keyring it
// could not read with a retry, the first-run PIN set-up, or the settings page. Closing it only hides it:
// what it holds, an unfinished set-up included, is still there when it is shown again. Its title names it
// in the interface language.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(Store<AppFeature>& store, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsViewModel& model() { return model_; }
    QWidget* currentContent() const;
    QWidget* checkingView() const { return checkingView_; }
    QWidget* checkFailedView() const { return checkFailedView_; }
    InitialPINSetupView* initialPINSetupView() const;
    SettingsMainContentView* mainContentView() const { return page_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildCheckingView();
    void buildCheckFailedView();
    void render();
    void retranslate();
    void renderCheckFailure();

    Store<AppFeature>& store_;
    SettingsViewModel model_;
    std::string languageUpdateId_;
    ObserverToken languageObservation_;

    QStackedWidget* stack_;
    QWidget* checkingView_ = nullptr;
    TintedLabel* checkingLabel_ = nullptr;
    QWidget* checkFailedView_ = nullptr;
    QLabel* checkFailedTitle_ = nullptr;
    TintedLabel* checkFailedMessage_ = nullptr;
    TintedLabel* checkFailedDetail_ = nullptr;
    StyledButton* retryButton_ = nullptr;
    ActivityIndicator* retryActivity_ = nullptr;
    QPointer<InitialPINSetupView> setupView_;
    SettingsMainContentView* page_ = nullptr;
};

}  // namespace lumenvale
