/*
 * Pins down the settings enumerations and the hotkey display text. The tests cover raw-value
 * spellings in both directions, durations in seconds, localized labels and how they follow the
 * selected language, language detection from locale names and from the locale environment
 * variables, and how modifier flags and key positions become text such as "Ctrl+Alt+Super+U × 3".
 * Label and key-name tests set their dependencies through a DependencyScope, and locale variables
 * are set through ScopedEnvironment before they are read.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Clients/Fakes/FakeKeyboardLayout.h"
#include "Clients/X11KeyPositions.h"
#include "Models/AppLanguage.h"
#include "Models/HotkeyDisplay.h"
#include "Models/LockDuration.h"
#include "Models/SleepPreventionCondition.h"
#include "Models/SleepPreventionDuration.h"
#include "Models/UnlockMethod.h"
#include "Models/VideoDisplayMode.h"
#include "Models/VideoLoopType.h"
#include "Runtime/DependencyValues.h"
#include "Services/LocalizationManager.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

using testing::ScopedEnvironment;

// Each enumeration has its own spelling: "5min" is a SleepPreventionDuration but not a
// LockDuration, "minutes5" the other way round, and a change of case alone, as in "touchid",
// matches nothing.
TEST(SettingsEnumerations, RawValuesAreCaseSensitiveAndSpelledPerEnumeration) {
    EXPECT_EQ(fromRawValue<UnlockMethod>("touchID"), UnlockMethod::touchID);
    EXPECT_EQ(fromRawValue<UnlockMethod>("touchid"), std::nullopt);
    EXPECT_EQ(fromRawValue<LockDuration>("minutes5"), LockDuration::minutes5);
    EXPECT_EQ(fromRawValue<LockDuration>("5min"), std::nullopt);
    EXPECT_EQ(fromRawValue<SleepPreventionDuration>("5min"), SleepPreventionDuration::minutes5);
    EXPECT_EQ(fromRawValue<SleepPreventionDuration>("hours1"), std::nullopt);
    EXPECT_EQ(rawValue(SleepPreventionDuration::hour1), "1hour");
    EXPECT_EQ(rawValue(LockDuration::hours1), "hours1");
}

TEST(SettingsEnumerations, DurationsInSeconds) {
    // never and indefinitely have no length and give nullopt; every other case is its count of
    // minutes times 60 or hours times 3600, e.g. minutes30 gives 1800 and hours5 gives 18000.
    const std::pair<LockDuration, std::optional<double>> lock[] = {
        {LockDuration::never, std::nullopt}, {LockDuration::minute1, 60},     {LockDuration::minutes5, 300},
        {LockDuration::minutes10, 600},      {LockDuration::minutes30, 1800}, {LockDuration::hours1, 3600},
        {LockDuration::hours2, 7200},
    };
    for (const auto& c : lock) {
        EXPECT_EQ(seconds(c.first), c.second) << rawValue(c.first);
    }
    const std::pair<SleepPreventionDuration, std::optional<double>> sleep[] = {
        {SleepPreventionDuration::indefinitely, std::nullopt},
        {SleepPreventionDuration::minutes5, 300},
        {SleepPreventionDuration::minutes10, 600},
        {SleepPreventionDuration::minutes15, 900},
        {SleepPreventionDuration::minutes30, 1800},
        {SleepPreventionDuration::hour1, 3600},
        {SleepPreventionDuration::hours2, 7200},
        {SleepPreventionDuration::hours5, 18000},
    };
    for (const auto& c : sleep) {
        EXPECT_EQ(seconds(c.first), c.second) << rawValue(c.first);
    }
}

TEST(SettingsEnumerations, LabelsComeFromTheSelectedLanguage) {
    DependencyScope scope(std::make_shared<DependencyValues>(DependencyContext::test));
    // Fixes the locale so the labels read first do not depend on the machine running the test.
    ScopedEnvironment lcAll("LC_ALL", "en_US.UTF-8");
    // Every case has a text of its own in the language files (a lookup that misses shows the key).
    for (UnlockMethod c : allCases<UnlockMethod>()) {
        // A label that still contains "settings." is taken as a lookup that fell back to its key.
        EXPECT_EQ(displayName(c).find("settings."), std::string::npos) << rawValue(c);
    }
    for (LockDuration c : allCases<LockDuration>()) {
        EXPECT_EQ(displayName(c).find("settings."), std::string::npos) << rawValue(c);
    }
    for (SleepPreventionDuration c : allCases<SleepPreventionDuration>()) {
        EXPECT_EQ(displayName(c).find("settings."), std::string::npos) << rawValue(c);
    }
    for (SleepPreventionCondition c : allCases<SleepPreventionCondition>()) {
        EXPECT_EQ(displayName(c).find("settings."), std::string::npos) << rawValue(c);
    }
    for (VideoDisplayMode c : allCases<VideoDisplayMode>()) {
        EXPECT_EQ(displayName(c).find("settings."), std::string::npos) << rawValue(c);
        EXPECT_EQ(displayDescription(c).find("settings."), std::string::npos) << rawValue(c);
        // Name and description must be two different texts, not one text used twice.
        EXPECT_NE(displayName(c), displayDescription(c));
    }
    for (VideoLoopType c : allCases<VideoLoopType>()) {
        EXPECT_EQ(displayName(c).find("settings."), std::string::npos) << rawValue(c);
        EXPECT_EQ(displayDescription(c).find("settings."), std::string::npos) << rawValue(c);
    }
    EXPECT_NE(displayName(LockDuration::minutes5), displayName(LockDuration::minutes10));

    const std::string english = displayName(VideoLoopType::bounce);
    // Switching the shared manager to Korean must change the bounce label, so labels are looked up
    // on every call rather than kept from before.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_NE(displayName(VideoLoopType::bounce), english);
}

TEST(AppLanguageDetection, LanguageAndRegionOfTheLocaleName) {
    // Traditional Chinese is picked by region TW, HK or MO whatever encoding or modifier follows;
    // SG, CN and a bare zh give Simplified. The region does not matter for Spanish or French, and
    // languages without their own texts, C, C.UTF-8, POSIX and the empty name all give English.
    const std::pair<const char*, AppLanguage> cases[] = {
        {"zh_TW.UTF-8", AppLanguage::chineseTraditional},
        {"zh_HK", AppLanguage::chineseTraditional},
        {"zh_MO.UTF-8@stroke", AppLanguage::chineseTraditional},
        {"zh_SG.UTF-8", AppLanguage::chineseSimplified},
        {"zh_CN.GB18030", AppLanguage::chineseSimplified},
        {"zh", AppLanguage::chineseSimplified},
        {"ko_KR.UTF-8", AppLanguage::korean},
        {"ja_JP.eucJP", AppLanguage::japanese},
        {"es_419", AppLanguage::spanish},
        {"fr_CA.UTF-8", AppLanguage::french},
        {"en_GB.UTF-8", AppLanguage::english},
        {"de_DE.UTF-8", AppLanguage::english},
        {"pt_BR.UTF-8", AppLanguage::english},
        {"C", AppLanguage::english},
        {"C.UTF-8", AppLanguage::english},
        {"POSIX", AppLanguage::english},
        {"", AppLanguage::english},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectLanguageFromLocale(c.first), c.second) << "'" << c.first << "'";
    }
}

TEST(AppLanguageDetection, LcAllThenLcMessagesThenLang) {
    struct Case {
        std::optional<std::string> lcAll, lcMessages, lang;
        AppLanguage expected;
    };
    // The first variable that is set and non-empty decides, LC_ALL before LC_MESSAGES before LANG;
    // in the third case both are empty and LANG decides, and with none set the result is English.
    const Case cases[] = {
        {"ko_KR.UTF-8", "ja_JP.UTF-8", "fr_FR.UTF-8", AppLanguage::korean},
        {std::nullopt, "ja_JP.UTF-8", "fr_FR.UTF-8", AppLanguage::japanese},
        {"", "", "zh_TW.UTF-8", AppLanguage::chineseTraditional},
        {std::nullopt, std::nullopt, std::nullopt, AppLanguage::english},
    };
    for (const Case& c : cases) {
        ScopedEnvironment lcAll("LC_ALL", c.lcAll);
        ScopedEnvironment lcMessages("LC_MESSAGES", c.lcMessages);
        ScopedEnvironment lang("LANG", c.lang);
        EXPECT_EQ(detectSystemLanguage(), c.expected) << c.lcAll.value_or("-") << " " << c.lang.value_or("-");
    }
}

TEST(AppLanguageDisplay, EachLanguageInItsOwnScript) {
    EXPECT_EQ(displayName(AppLanguage::korean), "🇰🇷 한국어");
    EXPECT_EQ(displayName(AppLanguage::chineseTraditional), "🇹🇼 繁體中文");
    EXPECT_EQ(displayName(AppLanguage::chineseSimplified), "🇨🇳 简体中文");
}

TEST(HotkeyDisplay, ModifierSymbolsInFixedOrder) {
    // Traced from the cases: 0x40000 gives Ctrl, 0x80000 Alt, 0x100000 Super and 0x20000 Shift,
    // always written in that order; other bits, such as 0x1, 0x100, 0x800000 and the low 16 bits,
    // add nothing.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0x1C0000, "Ctrl+Alt+Super+"},
        {0x100000 | 0x20000, "Super+Shift+"},
        {0x1E0000, "Ctrl+Alt+Super+Shift+"},
        {0x80000, "Alt+"},
        {0, ""},
        {0x1 | 0x100 | 0x800000, ""},
        {0x40000 | 0xFFFF, "Ctrl+"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hotkeyModifierSymbols(c.first), c.second) << std::hex << c.first;
    }
}

// Fault mended: F12 read "Key111", Space "Key49", Escape "Key53" and Home "Key115".
TEST(HotkeyDisplay, EveryKeyPositionHasItsName) {
    // Named positions follow no numeric order (0 is A, 32 U, 122 F1, 111 F12), so each is checked
    // by its own entry; a position without a name, including -1 and 127, gives "Key" followed by
    // the number.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "A"},           {32, "U"},
        {37, "L"},          {29, "0"},
        {42, "\\"},         {47, "."},
        {50, "`"},          {10, "<"},
        {111, "F12"},       {122, "F1"},
        {90, "F20"},        {49, "Space"},
        {53, "Esc"},        {115, "Home"},
        {119, "End"},       {116, "Page Up"},
        {121, "Page Down"}, {36, "Enter"},
        {48, "Tab"},        {51, "Backspace"},
        {117, "Delete"},    {114, "Insert"},
        {123, "Left"},      {126, "Up"},
        {89, "Keypad 7"},   {76, "Keypad Enter"},
        {67, "Keypad *"},   {71, "Num Lock"},
        {72, "Volume Up"},  {74, "Mute"},
        {110, "Menu"},      {59, "Ctrl"},
        {55, "Super"},      {57, "Caps Lock"},
        {104, "Henkan"},    {52, "Key52"},
        {-1, "Key-1"},      {127, "Key127"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hotkeyKeyName(c.first), c.second) << c.first;
    }
    // The full text is the modifier prefix joined directly to the key name.
    EXPECT_EQ(hotkeyDisplayText(0x1C0000, 32), "Ctrl+Alt+Super+U");
    EXPECT_EQ(hotkeyDisplayText(0x1C0000, 111), "Ctrl+Alt+Super+F12");

    // No position the event tap can report is left without a name.
    for (std::uint32_t keycode = 8; keycode <= 255; ++keycode) {
        if (const auto code = virtualKeyCodeForX11Keycode(keycode)) {
            EXPECT_NE(hotkeyKeyName(*code), "Key" + std::to_string(*code)) << "X keycode " << keycode;
        }
    }
}

// The keys that type a character are named by the layout in use; the others keep their names.
TEST(HotkeyDisplay, CharacterKeysAreNamedByTheLayoutInUse) {
    // A German layout: Z and Y trade places, the [ key types Ü, and the key left of 1 is a dead circumflex.
    auto german = FakeKeyboardLayout::make({{6, "Y"}, {16, "Z"}, {33, "Ü"}, {50, "^"}, {32, "U"}});
    // Copies the current dependencies with only the keyboard layout client replaced by the fake
    // layout's client.
    DependencyScope scope(withDependencies(DependencyValues::current(), [&](DependencyValues& d) {
        d.set<KeyboardLayoutClientKey>(german->client());
    }));
    // Position 16 reads Z under this layout, so the key name follows the layout, not the position.
    EXPECT_EQ(hotkeyKeyName(16), "Z");
    EXPECT_EQ(hotkeyKeyName(6), "Y");
    EXPECT_EQ(hotkeyKeyName(33), "Ü");
    EXPECT_EQ(hotkeyKeyName(50), "^");
    EXPECT_EQ(hotkeyKeyName(0), "A") << "a key the layout leaves without a symbol keeps its own";
    EXPECT_EQ(hotkeyKeyName(111), "F12");
    EXPECT_EQ(hotkeyKeyName(49), "Space");
    // The combination text goes through the same layout lookup, so position 16 shows as Z here
    // too.
    EXPECT_EQ(emergencyHotkeyCombinationText(0x1C0000, 16, 3), "Ctrl+Alt+Super+Z × 3");
}

TEST(HotkeyDisplay, SummaryNamesTheCombinationItsCountAndWholeSeconds) {
    struct Case {
        std::uint64_t flags;
        std::int64_t keyCode;
        std::int64_t pressCount;
        double timeWindow;
        const char* combination;
        std::int64_t seconds;
    };
    // The seconds are the time window cut to a whole number: 2.9 gives 2 and 10.5 gives 10.
    const Case cases[] = {
        {0x1C0000, 32, 3, 3.0, "Ctrl+Alt+Super+U × 3", 3},
        {0x1C0000, 32, 3, 2.9, "Ctrl+Alt+Super+U × 3", 2},  // truncated, not rounded
        {0x20000, 36, 5, 3.0, "Shift+Enter × 5", 3},
        {0x140000, 0, 7, 10.5, "Ctrl+Super+A × 7", 10},  // a stored count outside the picker's 3…5
    };
    for (const Case& c : cases) {
        EXPECT_EQ(emergencyHotkeyCombinationText(c.flags, c.keyCode, c.pressCount), c.combination);
        // The expected summary is built from the same format key, so the check holds in whichever
        // language is current.
        EXPECT_EQ(emergencyHotkeySummary(c.flags, c.keyCode, c.pressCount, c.timeWindow),
                  localizedFormat("settings.emergencyHotkey.summary", c.combination, c.seconds));
    }
    // The shared manager is process-wide and another test sets Korean on it, so English is set
    // here before comparing against a literal English sentence.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(emergencyHotkeySummary(0x1C0000, 32, 3, 2.9),
              "Press Ctrl+Alt+Super+U × 3 within 2 seconds to unlock at once.");
}

}  // namespace
}  // namespace lumenvale
