// The hotkey recorder under the offscreen platform, fed key events that carry the X keycode, the keysym
// and the X modifier state as the xcb platform delivers them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Components/HotkeyRecorderView.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

// X modifier state bits.
constexpr quint32 kShift = 1 << 0;
// The Lock bit is set while Caps Lock is on. The cases below expect it never to reach the stored
// flags: Control with Lock stores the same flags as Control alone.
constexpr quint32 kLock = 1 << 1;
constexpr quint32 kControl = 1 << 2;
constexpr quint32 kMod1 = 1 << 3;  // Alt: Option
constexpr quint32 kMod2 = 1 << 4;  // Num Lock
// Bit 5 (Mod3) is not used by any case here.
constexpr quint32 kMod4 = 1 << 6;  // Super: Command

// X keycodes (evdev + 8) of a few key positions.
constexpr quint32 kKeyA = 38;
// The cases pair these positions with whatever keysym a layout puts on them, so a stored value can
// be checked against the position alone.
constexpr quint32 kKeyU = 30;
constexpr quint32 kKeyL = 46;
constexpr quint32 kEscape = 9;
constexpr quint32 kControlL = 37;
// The Caps Lock position is given different keysyms in the cases, to show that the keysym decides
// whether the key is a modifier.
constexpr quint32 kCapsLock = 66;
constexpr quint32 kKeypad1 = 87;

// Keysyms.
constexpr quint32 kSymEscape = 0xff1b;
constexpr quint32 kSymControlL = 0xffe3;
constexpr quint32 kSymCapsLock = 0xffe5;
constexpr quint32 kSymCyrillicGhe = 0x6c7;  // on the U key of a Russian layout

// Types one key as the platform delivers it: the shortcut check first, then the press through the window
// to its focus widget, then the release.
void typeNative(QWidget* anyInWindow, quint32 xKeycode, quint32 xState, quint32 keysym = 0,
                Qt::Key key = Qt::Key_unknown, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                const QString& text = {}) {
    // The ShortcutOverride goes to the widget that would get the key: the window's focus widget,
    // or the given widget when nothing has focus.
    QWidget* target =
        anyInWindow->window()->focusWidget() ? anyInWindow->window()->focusWidget() : anyInWindow;
    // QKeyEvent takes the X keycode as the native scan code, the keysym as the native virtual key
    // and the X state as the native modifiers. With the default Qt::Key_unknown and no text, only
    // these native fields carry the key.
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, xKeycode, keysym, xState, text);
    // Sent first, as the platform does, so a recorder that accepts the override can keep window
    // shortcuts from firing before the press arrives.
    QApplication::sendEvent(target, &override);
    // The press and release go to the QWindow, not the widget. They then take the window's own
    // dispatch to its focus widget, like a platform event.
    QWindow* window = anyInWindow->window()->windowHandle();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, xKeycode, keysym, xState, text);
    QApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, xKeycode, keysym, xState, text);
    QApplication::sendEvent(window, &release);
}

// A settings window with a text field and a recorder bound to two values that record their writes.
struct RecorderWindow {
    // Each binding is a getter and setter pair over a member. Each setter logs its name, so a test
    // sees both which values were written and in what order. Focus is put on the text field, not
    // the recorder, so the tests show that keys aimed elsewhere in the window are taken.
    RecorderWindow() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        field->setObjectName("otherField");
        layout->addWidget(field);
        recorder = new HotkeyRecorderView({[this] { return keyCode; },
                                           [this](std::int64_t code) {
                                               keyCode = code;
                                               writes.push_back("keyCode");
                                           }},
                                          {[this] { return flags; },
                                           [this](std::uint64_t value) {
                                               flags = value;
                                               writes.push_back("flags");
                                           }},
                                          window.get());
        layout->addWidget(recorder);
        window->resize(400, 120);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
    }

    // Returns null if the recorder has no child with that object name.
    QPushButton* button() const { return recorder->findChild<QPushButton*>("recordButton"); }
    // The button starts a recording. A failed ASSERT here returns only from this helper, so the
    // calling test goes on and fails at its own checks.
    void startRecording() {
        button()->click();
        ASSERT_TRUE(recorder->isRecording());
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    HotkeyRecorderView* recorder = nullptr;
    // Starting values that the recorder shows in English as "Ctrl+Alt+Super+U".
    // ControlOptionCommandU stores these same values, so only the writes log shows that it
    // recorded.
    std::int64_t keyCode = 32;
    std::uint64_t flags = 0x1C0000;
    std::vector<std::string> writes;
};

// Another window of the process, such as the lock screen's PIN entry.
struct OtherWindow {
    // Shown but not waited for; activate() makes it the active window.
    OtherWindow() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        layout->addWidget(field);
        window->resize(200, 60);
        window->show();
        field->setFocus();
    }
    void activate() {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
};

// One key press: its X keycode, keysym and X state, and the key code and flags the recorder should
// store.
struct KeyCase {
    const char* name;
    quint32 xKeycode;
    quint32 keysym;
    quint32 xState;
    std::optional<std::pair<std::int64_t, std::uint64_t>> recorded;  // none: taken, and the recording goes on
};

// Lets googletest print a case by its name in failure messages.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordsAKeyPress : public ::testing::TestWithParam<KeyCase> {};

// Only the native fields are filled, as typeNative's defaults leave the Qt key unknown and the
// text empty. The focused field must stay empty whether or not the press is recorded.
TEST_P(RecordsAKeyPress, StoresTheKeyPositionAndOnlyControlOptionCommandShift) {
    const KeyCase& c = GetParam();
    RecorderWindow w;
    w.startRecording();
    typeNative(w.field, c.xKeycode, c.xState, c.keysym);
    if (c.recorded) {
        EXPECT_FALSE(w.recorder->isRecording());
        EXPECT_EQ(w.writes,
                  (std::vector<std::string>{"keyCode", "flags"}));  // the key first, then its modifiers
        EXPECT_EQ(w.keyCode, c.recorded->first);
        EXPECT_EQ(w.flags, c.recorded->second);
    } else {
        EXPECT_TRUE(w.recorder->isRecording());
        EXPECT_TRUE(w.writes.empty());
        // While still recording, the field shows the localized recording prompt.
        EXPECT_EQ(w.recorder->fieldText(),
                  QString::fromStdString(localized("settings.emergencyHotkey.recording")));
    }
    EXPECT_TRUE(w.field->text().isEmpty());
}

// Cases with a pair end the recording and store it. Escape counts once a modifier is held, as does
// Shift with a letter. Cases with none are taken and the recording goes on: Lock alone, Escape
// alone, a key whose keysym is a modifier (wherever it sits), Caps Lock with Control, and keycode
// 200 with keysym 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, RecordsAKeyPress,
    ::testing::Values(
        KeyCase{"ControlOptionCommandU", kKeyU, 'u', kControl | kMod1 | kMod4, std::pair{32, 0x1C0000}},
        // The key's position is stored, whatever the layout puts on it.
        KeyCase{"TheUKeyOfADvorakLayout", kKeyU, 'g', kControl | kMod1 | kMod4, std::pair{32, 0x1C0000}},
        KeyCase{"TheUKeyOfARussianLayout", kKeyU, kSymCyrillicGhe, kControl | kMod1 | kMod4,
                std::pair{32, 0x1C0000}},
        KeyCase{"ShiftAIsACombination", kKeyA, 'A', kShift, std::pair{0, 0x20000}},
        KeyCase{"TheLockHotkeyIsAccepted", kKeyL, 'l', kControl | kMod1 | kMod4, std::pair{37, 0x1C0000}},
        KeyCase{"CapsLockIsNeverStored", kKeyU, 'U', kControl | kLock, std::pair{32, 0x40000}},
        KeyCase{"NumLockAndTheKeypadAreNotModifiers", kKeypad1, 0xffb1, kControl | kMod2,
                std::pair{83, 0x40000}},
        KeyCase{"EscapeWithAModifierIsRecorded", kEscape, kSymEscape, kControl, std::pair{53, 0x40000}},
        // A modifier is told by its keysym, as the event tap tells it: a Caps Lock key made Escape is a key.
        KeyCase{"ACapsLockKeyMadeEscapeIsAKey", kCapsLock, kSymEscape, kControl, std::pair{57, 0x40000}},
        KeyCase{"AKeyWithCapsLockAloneRecordsNothing", kKeyU, 'U', kLock, std::nullopt},
        KeyCase{"EscapeAloneRecordsNothing", kEscape, kSymEscape, 0, std::nullopt},
        KeyCase{"AModifierKeyAloneRecordsNothing", kControlL, kSymControlL, kMod1, std::nullopt},
        KeyCase{"ACapsLockKeyMadeControlRecordsNothing", kCapsLock, kSymControlL, kMod1, std::nullopt},
        KeyCase{"CapsLockWithAModifierRecordsNothing", kCapsLock, kSymCapsLock, kControl, std::nullopt},
        KeyCase{"AKeyWithoutAPositionRecordsNothing", 200, 0, kControl, std::nullopt}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// English is set first so that the button and field texts can be compared as strings.
TEST(HotkeyRecorderView, ShowsTheCombinationAndCancelWritesNothing) {
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    RecorderWindow w;
    EXPECT_EQ(w.recorder->fieldText(), QString("Ctrl+Alt+Super+U"));
    EXPECT_EQ(w.button()->text(), "Change");
    w.startRecording();
    EXPECT_EQ(w.recorder->fieldText(), "Press keys…");
    EXPECT_EQ(w.button()->text(), "Cancel");
    w.button()->click();
    EXPECT_FALSE(w.recorder->isRecording());
    EXPECT_TRUE(w.writes.empty());
    // Cancel writes nothing and puts the shown combination back.
    EXPECT_EQ(w.recorder->fieldText(), QString("Ctrl+Alt+Super+U"));
    // Once it has ended, a combination is typed into the field like any other key.
    typeNative(w.field, kKeyU, kControl | kMod1 | kMod4, 'u', Qt::Key_U, Qt::ControlModifier, "u");
    // This time the event carries a Qt key and text, as a normal key does, and still nothing is
    // written.
    EXPECT_TRUE(w.writes.empty());
}

// The other window is shown first and the recorder's window is then activated again, so keys sent
// to the recorder's field come from the active window.
TEST(HotkeyRecorderView, KeysForTheWindowsOtherFieldsAndShortcutsAreSwallowedWhileRecording) {
    RecorderWindow w;
    OtherWindow other;
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    w.field->setFocus();
    // A Ctrl+Q shortcut on the recorder's window; the spy counts how often it fires.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), w.window.get());
    QSignalSpy fired(shortcut, &QShortcut::activated);
    w.startRecording();

    // QTest's events carry no native fields, yet while recording they are taken. The field gets no
    // text and the shortcut does not fire.
    QTest::keyClicks(w.field, "abc");
    QTest::keyClick(w.field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(w.field->text().isEmpty());
    EXPECT_EQ(fired.count(), 0);
    EXPECT_TRUE(w.recorder->isRecording());

    // Keys for the process's other windows are not the recorder's.
    QTest::keyClicks(other.field, "12");
    EXPECT_EQ(other.field->text(), "12");
    EXPECT_TRUE(w.recorder->isRecording());

    // Clicking the button again cancels. From then on the same keys reach the field and the
    // shortcut fires once, so the swallowing ends with the recording.
    w.button()->click();
    QTest::keyClicks(w.field, "abc");
    EXPECT_EQ(w.field->text(), "abc");
    QTest::keyClick(w.field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(fired.count(), 1);
}

// A recording that outlived its control would keep taking every key of the window, and would save the
// next combination typed anywhere in it as the emergency hotkey.
struct Ending {
    const char* name;
    // Ends the recording in one way. Each case's captureless lambda converts to this pointer.
    void (*end)(RecorderWindow& w, OtherWindow& other);
};

void PrintTo(const Ending& c, std::ostream* out) {
    *out << c.name;
}

class ARecordingEnds : public ::testing::TestWithParam<Ending> {};

// Each ending must stop the recording. Afterwards, keys must reach the other window, and a full
// combination typed into the recorder's window, if it still exists, must be written nowhere.
TEST_P(ARecordingEnds, WithItsControlAndLeavesNoFilterBehind) {
    RecorderWindow w;
    OtherWindow other;
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    w.startRecording();
    GetParam().end(w, other);
    // Lets any events posted by the ending be handled before the checks.
    QCoreApplication::processEvents();

    // Null when the ending destroyed the control.
    if (w.recorder) {
        EXPECT_FALSE(w.recorder->isRecording());
    }
    other.activate();
    QTest::keyClicks(other.field, "2468");
    EXPECT_EQ(other.field->text(), "2468");
    // Null when the ending destroyed the window. Otherwise it is shown again in case it was
    // closed, and the combination is typed into it.
    if (w.window) {
        w.window->show();
        w.field->setFocus();
        typeNative(w.field, kKeyU, kControl | kMod1 | kMod4, 'u', Qt::Key_U, Qt::ControlModifier, "u");
        QTest::keyClicks(w.field, "xy");
        EXPECT_EQ(w.field->text(), "xy");
    }
    EXPECT_TRUE(w.writes.empty());
    // The language lives in a shared singleton. LanguageSwitched leaves it Korean, and the other
    // tests compare English texts.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

INSTANTIATE_TEST_SUITE_P(Endings, ARecordingEnds,
                         ::testing::Values(Ending{"WindowClosed",
                                                  [](RecorderWindow& w, OtherWindow&) {
                                                      // Closing hides the window but keeps the widgets
                                                      // alive.
                                                      w.window->close();
                                                  }},
                                           Ending{"ControlHidden",
                                                  [](RecorderWindow& w, OtherWindow&) {
                                                      // Only the control is hidden; its window stays
                                                      // shown.
                                                      w.recorder->hide();
                                                  }},
                                           Ending{"ControlDestroyed",
                                                  [](RecorderWindow& w, OtherWindow&) {
                                                      // Deleting a QObject takes it out of its parent's
                                                      // children, so the window's later deletion does not
                                                      // delete it again. The pointer is nulled so the test
                                                      // skips the isRecording check.
                                                      delete w.recorder;
                                                      w.recorder = nullptr;
                                                  }},
                                           Ending{"WindowDestroyed",
                                                  [](RecorderWindow& w, OtherWindow&) {
                                                      // Deleting the window deletes its child recorder
                                                      // too, so the raw pointer would dangle.
                                                      w.window.reset();
                                                      w.recorder = nullptr;
                                                  }},
                                           Ending{"WindowDeactivated",
                                                  [](RecorderWindow&, OtherWindow& other) {
                                                      // Activating the other window deactivates the
                                                      // recorder's.
                                                      other.activate();
                                                  }},
                                           Ending{"LanguageSwitched",
                                                  [](RecorderWindow&, OtherWindow&) {
                                                      LocalizationManager::shared().setCurrentLanguage(
                                                          AppLanguage::korean);
                                                  }}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             // The case name becomes the test name's suffix.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumenvale
