// The PIN and password fields filter every edit as it happens, under the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "Features/Settings/FilteredPINTextField.h"
#include "Features/Settings/FilteredPasswordTextField.h"

namespace lumenvale {
namespace {

// Puts the text on the clipboard and presses Ctrl+V, so the whole text reaches the field as one
// edit through its paste path. The system clipboard's previous contents are overwritten.
void paste(QLineEdit* field, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

// An edit made the way a user makes it: typing one key or pasting.
struct Edit {
    // Passed to SCOPED_TRACE, so a failure names the edit that caused it.
    const char* description;
    std::function<void(QLineEdit*)> perform;
};

// keyClicks sends one key press per character, so "ab cd" is five edits, each filtered on its own.
Edit typing(const char* description, QString keys) {
    return {description, [keys](QLineEdit* field) {
                QTest::keyClicks(field, keys);
            }};
}

// A character no key of the test keyboard makes (composed by a dead key or an input method).
Edit composing(const char* description, QString character) {
    return {description, [character](QLineEdit* field) {
                // Key_unknown with a text payload hands the field a character that has no key
                // code, the way a dead key or an input method delivers it.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
                QApplication::sendEvent(field, &press);
            }};
}

Edit pasting(const char* description, QString text) {
    return {description, [text](QLineEdit* field) {
                paste(field, text);
            }};
}

// The caret moves back by the number of removed characters. Pasting "12a345b678" into an empty
// field leaves the caret at 10; the two letters and the digits 7 and 8 are removed, so it ends at
// 10−4 = 6. Typing 9 at the start of "123456" gives "9123456" with the caret at 1; dropping the
// trailing 6 takes it to 0. Typing 5 at position 2 of "1234" removes nothing, so the caret ends at
// 3.
TEST(FilteredPINTextField, KeepsTheFirstDigitsUpToTheLimitAndMovesTheCaretBackByWhatWasRemoved) {
    struct Case {
        Edit edit;
        QString before;
        int caretBefore;
        QString after;
        int caretAfter;
        bool reported;  // boundTextEdited with the new text
    };
    // An edit that ends with the text unchanged is not reported. Full-width and Arabic-Indic
    // digits are removed just like letters.
    const Case cases[] = {
        {pasting("8 digits and 2 letters into an empty field", "12a345b678"), "", 0, "123456", 6, true},
        {typing("a letter between the second and third digit", "x"), "1234", 2, "1234", 2, false},
        {typing("a seventh digit at the end", "7"), "123456", 6, "123456", 6, false},
        {typing("a digit at the very start of a full field", "9"), "123456", 0, "912345", 0, true},
        {pasting("full-width and Arabic-Indic digits", "\uFF11\u0662"), "12", 2, "12", 2, false},
        {typing("a digit in the middle", "5"), "1234", 2, "12534", 3, true},
        {typing("a space", " "), "12", 1, "12", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit.description);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new FilteredPINTextField("PIN", 6, false, "", &window);
        layout->addWidget(field);
        window.show();
        // The starting text is set before the spy exists, so only the edit under test is counted.
        field->setBoundText(c.before);
        field->setFocus();
        field->setCursorPosition(c.caretBefore);
        QSignalSpy reports(field, &FilteredTextField::boundTextEdited);

        c.edit.perform(field);

        EXPECT_EQ(field->text(), c.after);
        EXPECT_EQ(field->cursorPosition(), c.caretAfter);
        // The bound value must equal the filtered text, never the raw edit.
        EXPECT_EQ(field->boundText(), c.after);
        if (c.reported) {
            ASSERT_EQ(reports.count(), 1);
            EXPECT_EQ(reports.at(0).at(0).toString(), c.after);
        } else {
            EXPECT_EQ(reports.count(), 0);
        }
    }
}

TEST(FilteredPasswordTextField, RemovesWhatAPasswordCannotHoldAndReportsEachSuchEditOnce) {
    struct Case {
        Edit edit;
        QString after;
        int invalidReports;
    };
    const Case cases[] = {
        {typing("a space", "ab cd"), "abcd", 1},
        {typing("a backslash", "a\\"), "a", 1},
        {composing("an accented letter", "\u00E9"), "", 1},
        {pasting("three refused characters in one paste", "p\\a s\u00E9s"), "pass", 1},
        {pasting("a character outside the BMP", "x\U0001F600y"), "xy", 1},
        {typing("every allowed kind", "aZ9!~["), "aZ9!~[", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit.description);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new FilteredPasswordTextField("Password", true, false, "", &window);
        layout->addWidget(field);
        window.show();
        field->setFocus();
        QSignalSpy invalid(field, &FilteredPasswordTextField::invalidCharacter);
        QSignalSpy reports(field, &FilteredTextField::boundTextEdited);
        // Each report comes after the bound value has caught up with the filtered field.
        int reportsBehind = 0;
        // Connected after the spy, so it runs when invalidCharacter fires. It counts any report
        // sent while the bound value still differs from the visible text.
        QObject::connect(field, &FilteredPasswordTextField::invalidCharacter, [&] {
            if (field->boundText() != field->text()) {
                ++reportsBehind;
            }
        });

        c.edit.perform(field);

        EXPECT_EQ(field->text(), c.after);
        EXPECT_EQ(field->boundText(), c.after);
        EXPECT_EQ(invalid.count(), c.invalidReports);
        EXPECT_EQ(reportsBehind, 0);
        // Every case also checks that the field masks its text.
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    }
}

// Setting the bound value while the user is typing replaces the shown text at once. The next key
// then builds on the empty value, giving "5" rather than "12345".
TEST(FilteredTextFields, TheCallersValueShowsWhileTheFieldIsBeingEdited) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new FilteredPINTextField("PIN", 6, false, "", &window);
    layout->addWidget(field);
    window.show();
    field->setFocus();
    QTest::keyClicks(field, "1234");
    field->setBoundText("");  // the flow emptied it (a wrong PIN)
    EXPECT_EQ(field->text(), "");
    QTest::keyClicks(field, "5");
    EXPECT_EQ(field->boundText(), "5");
}

// The auto-focusing field must not take focus at once and must take it within the wait. It must
// not take focus again for the same key after being hidden and shown, but must take it again for a
// new key. A field built without auto-focus ignores key changes.
TEST(FilteredTextFields, AutoFocusOncePerFocusKeyAboutATenthOfASecondAfterShowing) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    auto* focusing = new FilteredPINTextField("PIN", 6, true, "enterNew-enterNew", &window);
    auto* passive = new FilteredPasswordTextField("Password", true, false, "enterNew", &window);
    layout->addWidget(other);
    layout->addWidget(focusing);
    layout->addWidget(passive);
    window.show();
    window.activateWindow();
    // Fatal if the window never activates, since widget focus is only reported inside the active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();

    EXPECT_FALSE(focusing->hasFocus());  // not at once
    // 2000 ms is an upper bound for the wait, not the expected delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusing->hasFocus(); }, 2000));

    // Once per key: moving away does not bring it back…
    other->setFocus();
    focusing->hide();
    focusing->show();
    // 300 ms is well past the tenth of a second a scheduled focus would take, so a wrongly
    // scheduled one would already have happened.
    QTest::qWait(300);
    EXPECT_TRUE(other->hasFocus());
    // …a new key does.
    focusing->setFocusKey("confirmNew-confirmNew");
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusing->hasFocus(); }, 2000));

    // Without auto-focus, no key change takes focus.
    other->setFocus();
    passive->setFocusKey("confirmNew");
    QTest::qWait(300);
    EXPECT_FALSE(passive->hasFocus());
}

}  // namespace
}  // namespace lumenvale
