/*
 * Opens an X11 input connection to the test display and checks that XkbKeyTranslator turns key
 * codes and core modifier states into Qt key codes, text and modifiers. A parameterised table
 * covers the display's US layout. A second test switches the display to a layout with dead keys
 * using setxkbmap and reloads the translator. It then checks that an accent types nothing alone
 * and combines with the next key, and switches back to show that a reload follows the layout
 * again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "Platform/X11/X11InputConnection.h"
#include "Platform/X11/XkbKeyTranslator.h"
#include "support/BoundedProcess.h"

namespace lumenvale {
namespace {

// Core event states.
constexpr std::uint16_t kShift = XCB_MOD_MASK_SHIFT;
// These are core protocol state bits, passed unchanged as the state argument of translate;
// kNumLock is the bit the keypad cases use for NumLock.
constexpr std::uint16_t kControl = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;

struct KeyCase {
    const char* name;
    // The raw code handed to translate; the table pairs each one with the key its case name
    // describes.
    std::uint8_t keycode;  // evdev + 8, as Xvfb's keyboard has them
    std::uint16_t state;
    int key;
    std::string text;
    Qt::KeyboardModifiers modifiers;
};

// Each KeyCase row runs ReachQtAsItsOwnKeysWould once on a fresh connection and translator.
class TypedKeys : public ::testing::TestWithParam<KeyCase> {};

// The keys as the lock hands them to its entries, in the display's US layout.
TEST_P(TypedKeys, ReachQtAsItsOwnKeysWould) {
    const auto input = X11InputConnection::open();
    ASSERT_TRUE(input->isValid());
    XkbKeyTranslator translator(input->connection());
    ASSERT_TRUE(translator.isValid());
    const KeyCase& c = GetParam();
    const auto key = translator.translate(c.keycode, c.state, true);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->key, c.key);
    EXPECT_EQ(key->text.toStdString(), c.text);
    EXPECT_EQ(key->modifiers, c.modifiers);
}

// The rows show how state changes the result. Code 38 gives Key_A, with text "a" plain, "A" with
// Shift and a control character with Control. Code 87 gives Key_1 with NumLock and Key_End
// without, both carrying KeypadModifier. Shift alone and F12 produce a key but empty text.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypedKeys,
    ::testing::Values(KeyCase{"Letter", 38, 0, Qt::Key_A, "a", Qt::NoModifier},
                      KeyCase{"ShiftedLetter", 38, kShift, Qt::Key_A, "A", Qt::ShiftModifier},
                      KeyCase{"ShiftedDigit", 10, kShift, Qt::Key_Exclam, "!", Qt::ShiftModifier},
                      KeyCase{"Punctuation", 20, 0, Qt::Key_Minus, "-", Qt::NoModifier},
                      KeyCase{"ControlLetter", 38, kControl, Qt::Key_A, "\x01", Qt::ControlModifier},
                      KeyCase{"KeypadDigitWithNumLock", 87, kNumLock, Qt::Key_1, "1", Qt::KeypadModifier},
                      KeyCase{"KeypadWithoutNumLock", 87, 0, Qt::Key_End, "", Qt::KeypadModifier},
                      KeyCase{"Return", 36, 0, Qt::Key_Return, "\r", Qt::NoModifier},
                      KeyCase{"Backspace", 22, 0, Qt::Key_Backspace, "\b", Qt::NoModifier},
                      KeyCase{"Escape", 9, 0, Qt::Key_Escape, "\x1b", Qt::NoModifier},
                      KeyCase{"ShiftAlone", 50, 0, Qt::Key_Shift, "", Qt::NoModifier},
                      KeyCase{"FunctionKey", 96, 0, Qt::Key_F12, "", Qt::NoModifier}),
    [](const auto& info) { return std::string(info.param.name); });

// A layout with dead keys: the accent waits for the next key and types with it, as it would in any window.
TEST(TypedKeysInALayoutWithDeadKeys, ComposeWithTheKeyAfterAndAReloadFollowsTheLayout) {
    const auto input = X11InputConnection::open();
    XkbKeyTranslator translator(input->connection());
    // setxkbmap changes the display's layout from outside the process; the translator only follows
    // after reload(), so reload must come after setxkbmap succeeds.
    ASSERT_EQ(testing::runToEnd(QStringLiteral("setxkbmap"),
                                {QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("intl")}),
              0);
    translator.reload();
    constexpr std::uint8_t apostrophe = 48;
    constexpr std::uint8_t e = 26;
    constexpr std::uint8_t space = 65;
    // In this variant the apostrophe key is a dead key: translate returns nothing and keeps the
    // accent pending for the next key.
    EXPECT_FALSE(translator.translate(apostrophe, 0, true).has_value()) << "the accent alone types nothing";
    const auto accented = translator.translate(e, 0, true);
    ASSERT_TRUE(accented.has_value());
    EXPECT_EQ(accented->text.toStdString(), "é");
    // A fresh accent is pending again, so the space that follows types the plain apostrophe
    // instead of an accented letter.
    EXPECT_FALSE(translator.translate(apostrophe, 0, true).has_value());
    const auto plain = translator.translate(space, 0, true);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->text.toStdString(), "'") << "the accent and a space type the apostrophe";

    // Back on the plain US layout, a reload makes the same key type an apostrophe at once, with no
    // pending accent.
    ASSERT_EQ(testing::runToEnd(QStringLiteral("setxkbmap"), {QStringLiteral("us")}), 0);
    translator.reload();
    const auto apostropheAgain = translator.translate(apostrophe, 0, true);
    ASSERT_TRUE(apostropheAgain.has_value());
    EXPECT_EQ(apostropheAgain->text.toStdString(), "'");
}

}  // namespace
}  // namespace lumenvale
