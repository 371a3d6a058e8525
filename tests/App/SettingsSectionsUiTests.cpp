// The sleep-prevention, opacity-control, emergency-hotkey, permissions and logs sections of the settings
// page over a root store with fakes, offscreen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>
#include <memory>

#include "App/SettingsPageFixture.h"
#include "Components/ChoiceRow.h"
#include "Components/Dimming.h"
#include "Components/HotkeyRecorderView.h"
#include "Components/TintedLabel.h"
#include "Components/ToggleSwitch.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using A = AppFeature;

// One section of the settings page, over a root store whose fakes cover every client the root reaches from
// the page.
struct Shown {
    // Builds the whole settings page through the fixture and remembers which section to look in;
    // adjust edits the initial state and prepare edits the fakes before the store is made.
    Shown(const char* name, const std::function<void(AppFeature::State&)>& adjust = {},
          const std::function<void(testing::AppFeatureFakes&)>& prepare = {})
        : section(name), page(adjust, prepare) {}

    template <class T = QWidget>
    T* child(const char* name) const {
        // Looks the widget up only inside the named section, so object names repeated in other
        // sections cannot be picked up, and a failed lookup is reported with both names.
        return page.child<T>(section, name);
    }
    HotkeyRecorderView* recorder() const { return child<HotkeyRecorderView>("hotkeyRecorder"); }
    // The page widget is its own top-level window, and typeNative needs its window handle to
    // deliver native key events.
    QWidget* window() const { return page.page.get(); }
    const SettingsState& settings() const { return page.settings(); }

    const char* section;
    testing::SettingsPageFixture page;
    // Bound after page is constructed, because members initialise in declaration order and page is
    // declared first.
    testing::RootStoreFixture& fixture = page.root;
};

TEST(SleepPreventionSection, WhileOffTheCardShowsTheStoredChoicesDimmedAndTakesNoClicks) {
    // Sleep prevention is off, but a non-default condition and duration are stored so the test can
    // see they are still shown and kept.
    Shown s("sleepPreventionSection", [](AppFeature::State& state) {
        state.settings.sleepPreventionEnabled = false;
        state.settings.sleepPreventionCondition = SleepPreventionCondition::whileAppRunning;
        state.settings.sleepPreventionDuration = SleepPreventionDuration::hour1;
    });
    QWidget* card = s.child("sleepCard");
    auto* picker = s.child<QComboBox>("durationPicker");
    EXPECT_FALSE(card->isEnabled());
    EXPECT_DOUBLE_EQ(widgetOpacity(card), 0.5);
    EXPECT_TRUE(s.child<ChoiceRow>("condition-appRunning")->isMarked());
    EXPECT_FALSE(s.child<ChoiceRow>("condition-screenLocked")->isMarked());
    EXPECT_EQ(picker->currentText().toStdString(), displayName(SleepPreventionDuration::hour1));
    // Both clicks land on disabled widgets, so no action may reach the reducer.
    testing::SettingsPageFixture::clickRightEdge(s.child("condition-screenLocked"));
    QTest::mouseClick(picker, Qt::LeftButton);
    EXPECT_TRUE(s.fixture.reduced.empty());

    // Turning the switch on sends one settingsChanged whose only change is the enabled flag; the
    // stored condition and duration come through untouched.
    s.child<ToggleSwitch>("sleepPreventionSwitch")->click();
    ASSERT_EQ(s.fixture.count<A::settingsChanged>(), 1);
    EXPECT_TRUE(s.settings().sleepPreventionEnabled);
    EXPECT_EQ(s.settings().sleepPreventionCondition, SleepPreventionCondition::whileAppRunning);
    EXPECT_EQ(s.settings().sleepPreventionDuration, SleepPreventionDuration::hour1);
    EXPECT_TRUE(card->isEnabled());
    EXPECT_DOUBLE_EQ(widgetOpacity(card), 1.0);
}

TEST(SleepPreventionSection, RowsAndThePickerWriteTheirOneField) {
    Shown s("sleepPreventionSection");
    ASSERT_TRUE(s.settings().sleepPreventionEnabled);
    const SettingsState before = s.settings();
    // Clicking the row that is already marked still sends one settingsChanged, but its settings
    // equal the current ones.
    testing::SettingsPageFixture::clickRightEdge(
        s.child("condition-screenLocked"));  // the marked row, on its empty part
    ASSERT_EQ(s.fixture.count<A::settingsChanged>(), 1);
    EXPECT_EQ(s.fixture.last<A::settingsChanged>()->settings, before);

    testing::SettingsPageFixture::clickRightEdge(s.child("condition-appRunning"));
    EXPECT_EQ(s.settings().sleepPreventionCondition, SleepPreventionCondition::whileAppRunning);
    EXPECT_TRUE(s.child<ChoiceRow>("condition-appRunning")->isMarked());
    EXPECT_FALSE(s.child<ChoiceRow>("condition-screenLocked")->isMarked());

    auto* picker = s.child<QComboBox>("durationPicker");
    // Emitting activated directly stands in for the user's choice, since setting currentIndex
    // would not emit it; index 3 maps to minutes15, and the picker then follows the new state.
    picker->activated(3);  // what choosing the fourth entry emits
    EXPECT_EQ(s.settings().sleepPreventionDuration, SleepPreventionDuration::minutes15);
    EXPECT_EQ(picker->currentIndex(), 3);
    // Only the two fields touched above may differ from the starting settings.
    SettingsState expected = before;
    expected.sleepPreventionCondition = SleepPreventionCondition::whileAppRunning;
    expected.sleepPreventionDuration = SleepPreventionDuration::minutes15;
    EXPECT_EQ(s.settings(), expected);
}

TEST(OpacityControlSection, TheVideoSwitchIsDisabledWithItsNoteWhileTheVideoIsOff) {
    // The stored permission is on while the video is off, so the switch must show checked yet
    // refuse clicks.
    Shown s("opacityControlSection", [](AppFeature::State& state) {
        state.settings.videoEnabled = false;
        state.settings.allowVideoOpacityControl = true;
    });
    auto* video = s.child<ToggleSwitch>("videoControlSwitch");
    EXPECT_TRUE(video->isChecked());
    EXPECT_FALSE(video->isEnabled());
    EXPECT_TRUE(s.child("videoNotEnabled")->isVisible());
    // The control fades to 0.6 while its block stays at 1.0, so only the switch dims and the note
    // beside it does not.
    EXPECT_DOUBLE_EQ(widgetOpacity(s.child("videoControl")), 0.6);
    EXPECT_DOUBLE_EQ(widgetOpacity(s.child("videoBlock")), 1.0) << "the note says why at full strength";
    video->click();
    EXPECT_TRUE(s.fixture.reduced.empty());

    s.child<ToggleSwitch>("colorControlSwitch")->click();  // usable whatever the video
    EXPECT_FALSE(s.settings().allowColorOpacityControl);

    // Turning the video on through the store, not through this page, must enable the switch and
    // hide the note with no rebuild.
    s.fixture.store->send(A::videoEnabledToggled{true});
    EXPECT_TRUE(video->isEnabled());
    EXPECT_FALSE(s.child("videoNotEnabled")->isVisible());
    EXPECT_DOUBLE_EQ(widgetOpacity(s.child("videoControl")), 1.0);
    video->click();
    EXPECT_FALSE(s.settings().allowVideoOpacityControl);
    EXPECT_FALSE(video->isChecked());
}

// X state bits and keycodes for the recorder.
constexpr quint32 kControlOptionCommand = (1 << 2) | (1 << 3) | (1 << 6);
constexpr quint32 kKeyK = 45;
constexpr quint32 kKeyF12 = 96;

// Only a key press is sent, with Qt::Key_unknown and the X keycode and state in the native fields,
// so the recorder has to read the native values; sending it to the QWindow lets Qt route it as it
// would route a real key.
void typeNative(QWidget* window, quint32 xKeycode, quint32 xState) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, xKeycode, 0, xState);
    QApplication::sendEvent(window->windowHandle(), &press);
}

TEST(EmergencyHotkeySection, SwitchedOffTheCardHoldsTheSwitchAloneAndKeepsTheValues) {
    Shown s("emergencyHotkeySection", [](AppFeature::State& state) {
        // A press count of 4 sits at index 1 of the picker, whose entries run 3, 4, 5.
        state.settings.emergencyHotkeyKeyCode = 40;
        state.settings.emergencyHotkeyPressCount = 4;
    });
    QWidget* details = s.child("emergencyHotkeyDetails");
    EXPECT_TRUE(details->isVisible());
    // Switching off hides the details, recorder included, but writes nothing that clears the
    // stored key code or press count, so switching back shows them again.
    s.child<ToggleSwitch>("emergencyHotkeySwitch")->click();
    EXPECT_FALSE(s.settings().emergencyHotkeyEnabled);
    EXPECT_FALSE(details->isVisible());
    EXPECT_FALSE(s.child("hotkeyRecorder")->isVisible());
    s.child<ToggleSwitch>("emergencyHotkeySwitch")->click();
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(s.recorder()->fieldText(), QString("Ctrl+Alt+Super+K"));
    EXPECT_EQ(s.child<QComboBox>("pressCountPicker")->currentIndex(), 1);
    EXPECT_EQ(s.settings().emergencyHotkeyKeyCode, 40);
}

TEST(EmergencyHotkeySection, ARecordedCombinationIsSentKeyFirstAndTheSummaryFollows) {
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    Shown s("emergencyHotkeySection", [](AppFeature::State& state) {
        // A count of 7 matches no entry, so the picker shows no selection (index -1), while the
        // summary still reads 7 and shows the 2.9-second window as 2 seconds.
        state.settings.emergencyHotkeyPressCount = 7;  // outside the picker's 3…5
        state.settings.emergencyHotkeyTimeWindow = 2.9;
    });
    auto* picker = s.child<QComboBox>("pressCountPicker");
    EXPECT_EQ(picker->currentIndex(), -1);
    // The summary is compared with English text, so the language has to be English when the page
    // is built.
    EXPECT_EQ(s.child<TintedLabel>("summary")->text(),
              "Press Ctrl+Alt+Super+U × 7 within 2 seconds to unlock at once.");

    s.child<QAbstractButton>("recordButton")->click();
    // One native press with the three modifier bits ends the recording at once; X keycode 45 is
    // stored as key code 40 with flags 0x1C0000.
    typeNative(s.window(), kKeyK, kControlOptionCommand);
    // A recorded combination gives two settingsChanged actions; the first already carries both the
    // new key code and the flags.
    ASSERT_EQ(s.fixture.count<A::settingsChanged>(), 2);
    const auto& first = std::get<A::settingsChanged>(s.fixture.reduced[0]).settings;
    EXPECT_EQ(first.emergencyHotkeyKeyCode, 40);
    EXPECT_EQ(first.emergencyHotkeyModifierFlags, 0x1C0000u);
    EXPECT_EQ(s.settings().emergencyHotkeyKeyCode, 40);
    EXPECT_FALSE(s.recorder()->isRecording());
    EXPECT_EQ(s.child<TintedLabel>("summary")->text(),
              "Press Ctrl+Alt+Super+K × 7 within 2 seconds to unlock at once.");

    // Index 0 gives a count of 3; only the count changes, and the time window stays at 2.9.
    picker->activated(0);
    EXPECT_EQ(s.settings().emergencyHotkeyPressCount, 3);
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(s.settings().emergencyHotkeyTimeWindow, 2.9);  // never changed here

    // A key that types no character has its keycap's name in the field and the summary (not "Key111").
    s.child<QAbstractButton>("recordButton")->click();
    typeNative(s.window(), kKeyF12, kControlOptionCommand);
    // X keycode 96 is stored as 111, and the field shows the key's name rather than a generic key
    // label.
    EXPECT_EQ(s.settings().emergencyHotkeyKeyCode, 111);
    EXPECT_EQ(s.recorder()->fieldText(), "Ctrl+Alt+Super+F12");
    EXPECT_EQ(s.child<TintedLabel>("summary")->text(),
              "Press Ctrl+Alt+Super+F12 × 3 within 2 seconds to unlock at once.");
}

// A lock takes the keyboard: a recording running when it starts ends, and the keys typed afterwards (the
// PIN on the lock screen) reach their window and are never saved as the emergency hotkey.
TEST(EmergencyHotkeySection, ALockThatStartsEndsTheRecording) {
    // With permission granted, an unlock method configured and no check running, a lock request
    // really starts locking, as the next assertion checks.
    Shown s("emergencyHotkeySection", [](AppFeature::State& state) {
        state.hasAccessibilityPermission = true;
        state.hasConfiguredUnlockMethod = true;
        state.isCheckingUnlockMethods = false;
    });
    s.child<QAbstractButton>("recordButton")->click();
    ASSERT_TRUE(s.recorder()->isRecording());
    s.fixture.store->send(A::lockRequested{});
    ASSERT_TRUE(s.fixture.store->state().isLocking);
    EXPECT_FALSE(s.recorder()->isRecording());

    // A separate window with a focused line edit plays the lock screen's PIN field; typed keys
    // must reach it unchanged.
    QWidget pinWindow;
    auto* pin = new QLineEdit(&pinWindow);
    pinWindow.show();
    pin->setFocus();
    QTest::keyClicks(pin, "1234");
    EXPECT_EQ(pin->text(), "1234");
    // A combination sent to the settings window after the lock started must not be saved, because
    // the recording has ended.
    typeNative(s.window(), kKeyK, kControlOptionCommand);
    EXPECT_EQ(s.fixture.count<A::settingsChanged>(), 0);
}

TEST(PermissionsSection, WithoutAnX11SessionItShowsTheHelpAndLooksAgainWhenAsked) {
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    Shown s("permissionsSection", [](AppFeature::State& state) { state.hasAccessibilityPermission = false; });
    EXPECT_EQ(s.child<TintedLabel>("permissionStatus")->text().toStdString(),
              localized("settings.permission.required"));
    EXPECT_TRUE(s.child("permissionHelp")->isVisible());
    // Re-checking and granting send separate actions, and granting sends both openSystemSettings
    // and requestPermission.
    s.child<QAbstractButton>("recheckButton")->click();
    EXPECT_EQ(s.fixture.count<A::checkPermission>(), 1);
    s.child<QAbstractButton>("grantButton")->click();
    EXPECT_EQ(s.fixture.count<A::openSystemSettings>(), 1);
    EXPECT_EQ(s.fixture.count<A::requestPermission>(), 1);

    // Launch at login has its own action carrying the new value (on, starting from off) and does
    // not go through settingsChanged.
    s.child<ToggleSwitch>("launchAtLoginSwitch")->click();
    ASSERT_EQ(s.fixture.count<A::launchAtLoginToggled>(), 1);
    EXPECT_TRUE(s.fixture.last<A::launchAtLoginToggled>()->enabled);
    EXPECT_EQ(s.fixture.count<A::settingsChanged>(), 0);
}

TEST(PermissionsSection, TheRootsPollingTurnsItGrantedWithoutAClick) {
    // The fake input capture reports untrusted, so every poll keeps the permission denied until
    // the test changes it.
    Shown s(
        "permissionsSection", [](AppFeature::State& state) { state.hasAccessibilityPermission = false; },
        [](testing::AppFeatureFakes& fakes) { fakes.inputCapture->trusted = false; });
    // Polling runs on the fixture's test clock, so each advance of 2s lets one check run without
    // real waiting.
    s.fixture.store->send(A::startAccessibilityPolling{});
    s.fixture.clock->advance(2s);
    EXPECT_TRUE(s.child("permissionHelp")->isVisible());

    // The next poll sees trust and grants the permission through the store, and the section
    // updates with no click.
    s.fixture.fakes.inputCapture->trusted = true;  // the user logged in to an X11 session meanwhile
    s.fixture.clock->advance(2s);
    EXPECT_TRUE(s.fixture.store->state().hasAccessibilityPermission);
    EXPECT_EQ(s.child<TintedLabel>("permissionStatus")->text().toStdString(),
              localized("settings.permission.granted"));
    EXPECT_FALSE(s.child("permissionHelp")->isVisible());
}

TEST(LogsSection, EachPressAsksForOneExport) {
    Shown s("logsSection");
    auto* button = s.child<QAbstractButton>("exportButton");
    button->click();
    // A second press while the first export may still be running is not suppressed: each press
    // reduces its own action.
    button->click();  // while the first may still run
    EXPECT_EQ(s.fixture.count<A::exportLogsButtonTapped>(), 2);
    // The two presses are the only reduced actions, so a press sends nothing besides
    // exportLogsButtonTapped.
    EXPECT_EQ(s.fixture.reduced.size(), 2u);
}

}  // namespace
}  // namespace lumenvale
