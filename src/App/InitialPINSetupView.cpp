/*
 * Shows the first-run PIN set-up under a welcome header and manages focus and completion around
 * it. A store observer reacts to step changes and to the flow's dismissal. Every delay goes
 * through after, which schedules on the injected clock and drops the work if the view has been
 * destroyed by then. Focus handling looks up the settings window, raises it, and after a further
 * wait focuses its first editable line edit. complete is guarded by completed_, so a success timer
 * and a dismissal together still report only once.
 */
#include "App/InitialPINSetupView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include "App/SettingsWindowLookup.h"
#include "Components/NamedSymbolView.h"
#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Features/Settings/CredentialSetupView.h"
#include "Services/FileLog.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

InitialPINSetupView::InitialPINSetupView(std::shared_ptr<SetupStore> store, std::function<void()> onComplete,
                                         std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent),
      store_(std::move(store)),
      onComplete_(std::move(onComplete)),
      clock_(std::move(clock)),
      languageUpdateId_(LocalizationManager::shared().languageUpdateId()) {
    setMinimumWidth(480);
    setMaximumWidth(560);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(24, 40, 24, 24);
    headerLayout->setSpacing(12);
    icon_ = new NamedSymbolView("lock.shield.fill", 56, SystemColor::blue, header);
    title_ = new QLabel(header);
    title_->setObjectName(QStringLiteral("title"));
    title_->setFont(Font::system(22, QFont::Bold));
    title_->setAlignment(Qt::AlignCenter);
    subtitle_ = new TintedLabel(SystemColor::secondaryLabel, Font::system(14), header);
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    headerLayout->addWidget(icon_, 0, Qt::AlignHCenter);
    headerLayout->addWidget(title_);
    headerLayout->addWidget(subtitle_);
    root->addWidget(header);

    auto* dividerRow = new QHBoxLayout();
    dividerRow->setContentsMargins(48, 0, 48, 0);
    dividerRow->addWidget(new Divider(this));
    root->addLayout(dividerRow);

    // The set-up view shares this store, so its reductions reach the observer below.
    setupView_ = new CredentialSetupView(store_, this);
    root->addWidget(setupView_, 1);

    storeObservation_ = store_->observe(
        [this](const CredentialSetupFeature::State& previous, const CredentialSetupFeature::State& current) {
            if (previous.currentStep != current.currentStep) {
                stepChanged(current.currentStep);
            }
            if (!previous.shouldDismiss && current.shouldDismiss) {
                // After the reduction that ended the flow: the owner may release the store.
                QMetaObject::invokeMethod(this, &InitialPINSetupView::complete, Qt::QueuedConnection);
            }
        });
    // The callback holds only a QPointer and defers its work with a queued call, so the language
    // id is read again after the notifying code has returned.
    languageObservation_ =
        LocalizationManager::shared().observe([self = QPointer<InitialPINSetupView>(this)] {
            QMetaObject::invokeMethod(
                self,
                [self] {
                    const std::string id = LocalizationManager::shared().languageUpdateId();
                    // Repeated notifications with the same id do nothing: a second notice for one
                    // change neither retranslates nor moves focus.
                    if (id == self->languageUpdateId_) {
                        return;
                    }
                    self->languageUpdateId_ = id;
                    self->retranslate();
                    // Built again in the new language: the focus is put back as at any appearance.
                    if (self->isVisible()) {
                        self->after(kInitialFocusDelay, [self] { self->focusFirstTextField(); });
                    }
                },
                Qt::QueuedConnection);
        });
    retranslate();
}

InitialPINSetupView::~InitialPINSetupView() = default;

void InitialPINSetupView::retranslate() {
    title_->setText(toQString(localized("setup.initialTitle")));
    subtitle_->setText(toQString(localized("setup.setPINToUnlock")));
}

void InitialPINSetupView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows caused by the application, such as the first appearance, move the focus.
    if (event->spontaneous()) {
        return;  // the window came back (un-minimised), the view did not
    }
    after(kInitialFocusDelay, [this] { focusFirstTextField(); });
}

void InitialPINSetupView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole area is filled with the window background, so the widget is opaque behind the
    // header.
    painter.fillRect(rect(), Color::windowBackground(palette()));
}

void InitialPINSetupView::after(std::chrono::milliseconds delay, std::function<void()> work) {
    // The QPointer is checked when the timer fires, so work for a destroyed view is dropped. This
    // is why the lambdas passed to after may capture this directly.
    clock_->scheduleAt(clock_->now() + delay,
                       [self = QPointer<InitialPINSetupView>(this), work = std::move(work)] {
                           if (self) {
                               work();
                           }
                       });
}

void InitialPINSetupView::focusFirstTextField() {
    QWidget* window = findSettingsWindow();
    if (!window) {
        fileLog("Settings window not found", FileLogLevel::warning);
        return;
    }
    // The window is raised at once, and its first editable field is focused kFieldFocusDelay
    // later. The window is held by QPointer in case it closes in the meantime.
    bringWindowToFront(window);
    QPointer<QWidget> target = window;
    after(kFieldFocusDelay, [target] {
        if (!target) {
            return;
        }
        if (QLineEdit* field = findFirstEditableTextField(target)) {
            field->setFocus(Qt::OtherFocusReason);
        } else {
            fileLog("Text field not found in window", FileLogLevel::warning);
        }
    });
}

void InitialPINSetupView::focusAfterStepChange() {
    QWidget* window = findSettingsWindow();
    if (!window) {
        fileLog("Settings window not found for focus", FileLogLevel::warning);
        return;
    }
    // The field of the previous step lets go first.
    if (QWidget* focused = window->focusWidget()) {
        focused->clearFocus();
    }
    QPointer<QWidget> target = window;
    // At the confirmation step, focus moves 400 ms after the step change plus 100 ms here, 500 ms
    // in all.
    after(kConfirmFieldDelay, [target] {
        if (!target) {
            return;
        }
        if (QLineEdit* field = findFirstEditableTextField(target)) {
            field->setFocus(Qt::OtherFocusReason);
        } else {
            fileLog("Text field not found for step change focus", FileLogLevel::warning);
        }
    });
}

void InitialPINSetupView::stepChanged(SetupStep step) {
    switch (step) {
        case SetupStep::confirmNew:
            after(kConfirmFocusDelay, [this] { focusAfterStepChange(); });
            break;
        case SetupStep::success:
            // Success completes after 1.5 s unless a dismissal has already completed the flow.
            after(kCompletionDelay, [this] { complete(); });
            break;
        // The entry steps need no focus move here.
        case SetupStep::enterCurrent:
        case SetupStep::enterNew:
            break;
    }
}

void InitialPINSetupView::complete() {
    // completed_ is set before onComplete is called, so a call re-entered from onComplete returns
    // at this check.
    if (completed_) {
        return;
    }
    completed_ = true;
    if (onComplete_) {
        onComplete_();
    }
}

}  // namespace lumenvale
