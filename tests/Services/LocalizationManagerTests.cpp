/*
 * Tests LocalizationManager against an injected loader of in-memory language files, an in-memory
 * UserDefaults store and a captured log. The choice of language is checked: a stored
 * "Lumenvale.AppLanguage" value it recognises wins, otherwise the locale decides, and construction
 * writes nothing. A change of language is checked to store the code, reload the texts and change
 * languageUpdateId before observers are told. Missing or broken files must fall back to English
 * with one warning, and a key without a text must show the key itself. The last test uses the
 * shared instance and the free functions localized and localizedFormat.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "Runtime/DependencyValues.h"
#include "support/LogCapture.h"
#include "Services/InMemoryUserDefaults.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using nlohmann::json;
using testing::LogCapture;

// Language files as the program would carry them: Japanese has none and French a broken one.
std::string_view fakeLanguageFile(std::string_view code) {
    // "en" holds a non-string entry. "ja" is absent, "fr" is cut off mid-object, and "zh-Hans" is
    // an array. std::less<> lets find() take the string_view without building a string.
    static const std::map<std::string, std::string, std::less<>> files{
        {"en", R"({"greeting": "Hello", "english.only": "Only in English", "count": 3})"},
        {"ko", R"({"greeting": "안녕하세요"})"},
        {"es", R"({"greeting": "Hola"})"},
        {"zh-Hant", R"({"greeting": "你好"})"},
        {"fr", R"({"greeting": "Bonjour")"},
        {"zh-Hans", R"(["not", "an", "object"])"},
    };
    auto found = files.find(code);
    // Unknown codes get an empty view. The fallback test expects "ja" to be handled like the
    // broken files.
    return found == files.end() ? std::string_view() : std::string_view(found->second);
}

// The third argument replaces the built-in language files. Without it, the manager reads its own
// files (see TheBuiltInLanguageFilesAreUsedByDefault).
std::unique_ptr<LocalizationManager> makeManager(const std::shared_ptr<UserDefaults>& defaults,
                                                 std::string_view locale) {
    return std::make_unique<LocalizationManager>(defaults, locale, fakeLanguageFile);
}

TEST(LocalizationManager, TheStoredLanguageWinsOtherwiseTheLocaleDecidesAndNothingIsStored) {
    struct Case {
        std::optional<json> stored;
        const char* locale;
        AppLanguage expected;
        const char* greeting;
    };
    // Stored values that are ignored in favour of the locale: "de" (no file), "KO" (upper case)
    // and 7 (not a string). A recognised stored "zh-Hant" or "es" beats the locale. Locale "C"
    // gives English.
    const Case cases[] = {
        {std::nullopt, "ko_KR.UTF-8", AppLanguage::korean, "안녕하세요"},
        {json("de"), "ko_KR.UTF-8", AppLanguage::korean, "안녕하세요"},
        {json("KO"), "es_ES.UTF-8", AppLanguage::spanish, "Hola"},
        {json(7), "zh_TW.UTF-8", AppLanguage::chineseTraditional, "你好"},
        {json("zh-Hant"), "en_US.UTF-8", AppLanguage::chineseTraditional, "你好"},
        {json("es"), "ko_KR.UTF-8", AppLanguage::spanish, "Hola"},
        {std::nullopt, "C", AppLanguage::english, "Hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " stored " + (c.stored ? c.stored->dump() : "nothing"));
        auto defaults = std::make_shared<InMemoryUserDefaults>();
        if (c.stored) {
            defaults->set("Lumenvale.AppLanguage", *c.stored);
        }
        const json before = defaults->snapshot();
        auto manager = makeManager(defaults, c.locale);
        EXPECT_EQ(manager->currentLanguage(), c.expected);
        EXPECT_EQ(manager->text("greeting"), c.greeting);
        // Construction must not write the language it derived from the locale.
        EXPECT_EQ(defaults->snapshot(), before) << "the stored value changes only when the user picks one";
    }
}

TEST(LocalizationManager, PickingAnotherLanguageStoresItReloadsAndTellsObserversAfterwards) {
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    auto manager = makeManager(defaults, "en_US.UTF-8");
    const std::string firstId = manager->languageUpdateId();
    std::vector<std::string> seen;
    // The observer reads a text, so the expected "안녕하세요" shows the reload happened before
    // notification.
    auto token = manager->observe([&] { seen.push_back(manager->text("greeting")); });

    manager->setCurrentLanguage(AppLanguage::korean);

    EXPECT_EQ(manager->currentLanguage(), AppLanguage::korean);
    EXPECT_EQ(defaults->string("Lumenvale.AppLanguage"), "ko");
    EXPECT_NE(manager->languageUpdateId(), firstId);
    EXPECT_EQ(seen, std::vector<std::string>{"안녕하세요"});
}

TEST(LocalizationManager, PickingTheCurrentLanguageStoresAndLoadsNothingButObserversAreTold) {
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    auto manager = makeManager(defaults, "ko_KR.UTF-8");
    const std::string id = manager->languageUpdateId();
    int told = 0;
    auto token = manager->observe([&] { ++told; });
    LogCapture log;

    manager->setCurrentLanguage(AppLanguage::korean);

    // Nothing is written to the store for a language that is already current, and no log line is
    // produced, though observers are still told once.
    EXPECT_EQ(defaults->snapshot(), json::object());
    EXPECT_EQ(manager->languageUpdateId(), id);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(log.lines().empty());
}

TEST(LocalizationManager, ALanguageWithoutAUsableFileFallsBackToEnglishWithOneWarning) {
    const std::pair<AppLanguage, const char*> cases[] = {
        {AppLanguage::japanese, "ja"},
        {AppLanguage::french, "fr"},
        {AppLanguage::chineseSimplified, "zh-Hans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        auto defaults = std::make_shared<InMemoryUserDefaults>();
        auto manager = makeManager(defaults, "ko_KR.UTF-8");
        const std::string id = manager->languageUpdateId();
        LogCapture log;

        manager->setCurrentLanguage(c.first);

        EXPECT_EQ(manager->currentLanguage(), c.first);
        EXPECT_EQ(defaults->string("Lumenvale.AppLanguage"), c.second);
        EXPECT_EQ(manager->text("greeting"), "Hello");
        EXPECT_NE(manager->languageUpdateId(), id);
        // Exactly one warning, and the picked language is still stored and reported even though
        // English texts are served.
        EXPECT_EQ(log.lines(), (std::vector<LogCapture::Line>{
                                   {FileLogLevel::warning, std::string("Language bundle not found for: ") +
                                                               c.second + ", using main bundle"}}));
    }
}

TEST(LocalizationManager, AKeyWithoutATextShowsTheKey) {
    auto manager = makeManager(std::make_shared<InMemoryUserDefaults>(), "ko_KR.UTF-8");
    // A translation without the key shows the key, not the English text.
    EXPECT_EQ(manager->text("english.only"), "english.only") << "no English text inside another language";
    EXPECT_EQ(manager->text("menu.nothing_here"), "menu.nothing_here");
    manager->setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(manager->text("english.only"), "Only in English");
    EXPECT_EQ(manager->text("count"), "count") << "entries that are not text are not texts";
}

TEST(LocalizationManager, AnObserverWhoseTokenIsGoneIsNotTold) {
    auto manager = makeManager(std::make_shared<InMemoryUserDefaults>(), "en_US");
    int told = 0;
    {
        auto token = manager->observe([&] { ++told; });
        // Told once here, while the token is still alive.
        manager->setCurrentLanguage(AppLanguage::french);
    }
    auto other = manager->observe([] {});
    ObserverToken later;
    // cancelling cancels later during the notification round for the switch to English. told must
    // stay 1, whether an observer's token was destroyed or cancelled mid-round.
    auto cancelling = manager->observe([&] { later.cancel(); });
    later = manager->observe([&] { ++told; });
    manager->setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(told, 1) << "neither after its token went nor when cancelled during the same round";
}

TEST(LocalizationManager, TheBuiltInLanguageFilesAreUsedByDefault) {
    LocalizationManager english(std::make_shared<InMemoryUserDefaults>(), "en_US.UTF-8");
    LocalizationManager korean(std::make_shared<InMemoryUserDefaults>(), "ko_KR.UTF-8");
    EXPECT_NE(english.text("menu.lock"), "menu.lock");
    EXPECT_NE(korean.text("menu.lock"), "menu.lock");
    EXPECT_NE(english.text("menu.lock"), korean.text("menu.lock"));
}

// Runs in a process of its own (as every test case does), so the shared manager is made here.
TEST(LocalizationManagerShared, IsMadeFromTheCurrentUserDefaultsAndServesTheFreeFunctions) {
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    defaults->set("Lumenvale.AppLanguage", "en");
    // shared() is built from the UserDefaults installed in this scope. The stored "en" decides its
    // language.
    DependencyScope scope(withDependencies(DependencyValues(DependencyContext::test),
                                           [&](DependencyValues& d) { d.set<UserDefaultsKey>(defaults); }));

    EXPECT_EQ(LocalizationManager::shared().currentLanguage(), AppLanguage::english);
    EXPECT_EQ(localized("menu.lock"), LocalizationManager::shared().text("menu.lock"));
    EXPECT_EQ(localized("no.such.key"), "no.such.key");
    // "unlock.cooldown" takes one %d, so 27 must appear and no '%' may remain.
    const std::string cooldown = localizedFormat("unlock.cooldown", 27);
    EXPECT_NE(cooldown.find("27"), std::string::npos) << cooldown;
    EXPECT_EQ(cooldown.find('%'), std::string::npos) << cooldown;

    // The shared manager writes to the same store installed above.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(defaults->string("Lumenvale.AppLanguage"), "ja");
}

}  // namespace
}  // namespace lumenvale
