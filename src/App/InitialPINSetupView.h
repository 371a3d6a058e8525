#pragma once

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Features/Settings/CredentialSetupFeature.h"
#include "Runtime/Clock.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QLabel;

namespace lumenvale {

class CredentialSetupView;
class NamedSymbolView;
class TintedLabel;

// The settings window's content while no unlock method is configured: a welcome header above the PIN
// set-up of a store the window owns. It brings the window forward and puts the keyboard into the PIN field
// when it comes on screen, moves the focus again at the confirmation step, and reports completion once:
// 1.5 s after the PIN is saved, or at once when the flow asks to be dismissed (Cancel, Escape, Done),
// whichever comes first. It sends nothing to the set-up store itself.
class InitialPINSetupView : public QWidget {
    Q_OBJECT
public:
    using SetupStore = Store<CredentialSetupFeature>;

    static constexpr std::chrono::milliseconds kInitialFocusDelay{300};
    static constexpr std::chrono::milliseconds kFieldFocusDelay{200};
    static constexpr std::chrono::milliseconds kConfirmFocusDelay{400};
    static constexpr std::chrono::milliseconds kConfirmFieldDelay{100};
    static constexpr std::chrono::milliseconds kCompletionDelay{1500};

    // The waits run on `clock`, and `onComplete` is called at most once.
    InitialPINSetupView(std::shared_ptr<SetupStore> store, std::function<void()> onComplete,
                        std::shared_ptr<Clock> clock, QWidget* parent = nullptr);
    ~InitialPINSetupView() override;

    const std::shared_ptr<SetupStore>& store() const { return store_; }
    CredentialSetupView* setupView() const { return setupView_; }
    bool hasCompleted() const { return completed_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void focusFirstTextField();
    void focusAfterStepChange();
    void stepChanged(SetupStep step);
    void complete();
    void after(std::chrono::milliseconds delay, std::function<void()> work);

    std::shared_ptr<SetupStore> store_;
    std::function<void()> onComplete_;
    std::shared_ptr<Clock> clock_;
    bool completed_ = false;
    std::string languageUpdateId_;
    ObserverToken storeObservation_;
    ObserverToken languageObservation_;

    NamedSymbolView* icon_ = nullptr;
    QLabel* title_ = nullptr;
    TintedLabel* subtitle_ = nullptr;
    CredentialSetupView* setupView_ = nullptr;
};

}  // namespace lumenvale
