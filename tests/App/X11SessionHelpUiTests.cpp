/*
 * Tests the help window that explains an X11 session is needed. `shownHelp` scans the top-level
 * widgets for visible help windows, and `closeHelp` closes them so each case starts with none on
 * screen. The first test makes the session report Wayland and leaves input capture untrusted. It
 * then triggers four different requests and expects each to show exactly one help window, which
 * comes forward again when asked twice, while nothing locks. The second test presents the window
 * under every language and checks its title, message and single button against the localization
 * texts.
 */
#include <QApplication>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/LiveSystemSettingsClient.h"
#include "App/MenuBarContentView.h"
#include "App/MenuBarTestSupport.h"
#include "App/X11SessionHelp.h"
#include "Services/LocalizationManager.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

using testing::actionNamed;

// `qobject_cast` gives null for any other kind of top-level widget. Only visible windows count, so
// a closed window that still exists is left out.
std::vector<X11SessionHelp*> shownHelp() {
    std::vector<X11SessionHelp*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* help = qobject_cast<X11SessionHelp*>(widget); help && help->isVisible()) {
            shown.push_back(help);
        }
    }
    return shown;
}

// The windows are closed, not deleted; once hidden they drop out of `shownHelp`.
void closeHelp() {
    for (X11SessionHelp* help : shownHelp()) {
        help->close();
    }
}

// On Wayland, where input cannot be captured, every way of asking to lock or to enable input capture used
// to need a browser for the README, and showed nothing without one. Each answers on screen with the
// program's own window, and asking again brings the same one forward.
TEST(X11SessionHelp, OnWaylandEveryWayOfAskingToLockAnswersOnScreen) {
    // Makes the program see a Wayland session, where input cannot be captured.
    testing::ScopedEnvironment session("XDG_SESSION_TYPE", "wayland");
    testing::LogCapture logs;
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    // The state adjuster, the untrusted input capture fake and the live system settings client
    // together let every request reach the Wayland answer.
    testing::RootStoreFixture root(
        [](AppFeature::State& s) {
            testing::ready(s);
            s.hasAccessibilityPermission = false;
        },
        [](testing::AppFeatureFakes& fakes) { fakes.inputCapture->trusted = false; }, nullptr,
        [](DependencyValues& d) { d.set<SystemSettingsClientKey>(makeLiveSystemSettingsClient()); });
    testing::RecordingLockOverlays overlays;
    MenuBarContentView view(*root.store, MenuBarContentView::Options{&overlays, {}, [] {
                                                                     }});

    const struct {
        const char* name;
        std::function<void()> ask;
    } ways[] = {
        {"the menu's Lock Screen",
         [&] {
             actionNamed(view.menu(), "lock")->trigger();
         }},
        {"the menu's X11 Session Required…",
         [&] {
             actionNamed(view.menu(), "permission")->trigger();
         }},
        {"the settings window's Enable Input Capture",
         [&] {
             root.store->send(AppFeature::openSystemSettings{});
         }},
        {"the lock hotkey",
         [&] {
             root.store->send(AppFeature::lockRequested{});
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Closing first means the single window found next comes from this way of asking alone.
        closeHelp();
        way.ask();
        auto shown = shownHelp();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front()->text().toStdString(), "Lumenvale Needs an X11 Session");
        const QString message = shown.front()->informativeText();
        EXPECT_TRUE(message.contains(QStringLiteral("log out, pick your name on the login screen")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("GNOME on Xorg"))) << message.toStdString();

        // The vectors hold pointers, so equality means the very same window and no second one.
        way.ask();
        EXPECT_EQ(shownHelp(), shown) << "asked again, the same window comes forward";
    }
    closeHelp();
    EXPECT_EQ(root.count<AppFeature::_lockCompleted>(), 0) << "nothing locks";
}

TEST(X11SessionHelp, SpeaksTheLanguageChosenWhenItIsShown) {
    LocalizationManager& texts = LocalizationManager::shared();
    texts.setCurrentLanguage(AppLanguage::english);
    const std::string english = texts.text("permission.x11Help.message");
    // Runs over every language in the raw-values table, with its code used in the trace.
    for (const auto& [language, code] : RawValues<AppLanguage>::table) {
        SCOPED_TRACE(std::string(code));
        texts.setCurrentLanguage(language);
        closeHelp();
        X11SessionHelp::present();
        const auto shown = shownHelp();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front()->text().toStdString(), texts.text("permission.x11Help.title"));
        EXPECT_EQ(shown.front()->informativeText().toStdString(), texts.text("permission.x11Help.message"));
        EXPECT_EQ(shown.front()->buttons().size(), 1);
        // Only English may match the English message captured above; any other language showing it
        // would fail here.
        EXPECT_EQ(shown.front()->informativeText().toStdString() == english,
                  language == AppLanguage::english);
    }
    // English is restored so later tests in the same process start from it.
    closeHelp();
    texts.setCurrentLanguage(AppLanguage::english);
}

}  // namespace
}  // namespace lumenvale
