#pragma once

// The settings window over a root store of fakes (RootStoreFixture), shown under the offscreen platform.
// The window's checks and the set-up flow run on the fixture's manual executor, and its waits on the test
// clock, so a test moves time itself.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "App/InitialPINSetupView.h"
#include "App/RootStoreFixture.h"
#include "App/SettingsMainContentView.h"
#include "App/SettingsView.h"
#include "Features/Settings/CredentialSetupView.h"
#include "Services/LocalizationManager.h"

namespace lumenvale::testing {

struct SettingsWindowFixture {
    explicit SettingsWindowFixture(std::map<std::string, std::string> items = {},
                                   const std::function<void(AppFeature::State&)>& adjust = {},
                                   const std::function<void(AppFeatureFakes&)>& prepare = {})
        : root(adjust, [&](AppFeatureFakes& fakes) {
              fakes.keychain->items = std::move(items);
              if (prepare) {
                  prepare(fakes);
              }
          }) {
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        window = std::make_unique<SettingsView>(*root.store);
    }
    ~SettingsWindowFixture() {
        window.reset();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    }

    void show() {
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }

    // Lets the effects answer and the widgets catch up (queued calls, deferred deletions).
    void settle() {
        for (int i = 0; i < 3; ++i) {
            root.executor->runUntilIdle();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void advance(std::chrono::milliseconds by) {
        root.clock->advance(by);
        settle();
    }

    InitialPINSetupView* setup() const { return window->initialPINSetupView(); }
    SettingsMainContentView* page() const { return window->mainContentView(); }

    template <class T = QWidget>
    T* find(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    // The PIN field the set-up shows now.
    QLineEdit* pinField() const {
        return setup() ? setup()->findChild<QLineEdit*>(QStringLiteral("pinField")) : nullptr;
    }
    void click(const char* button) {
        auto* found = setup() ? setup()->findChild<QPushButton*>(QString::fromLatin1(button)) : nullptr;
        ASSERT_NE(found, nullptr) << button;
        ASSERT_TRUE(found->isEnabled()) << button;
        found->click();
        settle();
    }
    void typePIN(const QString& digits) {
        QLineEdit* field = pinField();
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, digits);
        settle();
    }
    // Enters and confirms a PIN: the flow reaches its success step.
    void setPIN(const QString& digits) {
        typePIN(digits);
        click("primaryButton");
        typePIN(digits);
        click("primaryButton");
    }

    RootStoreFixture root;
    std::unique_ptr<SettingsView> window;
};

}  // namespace lumenvale::testing
