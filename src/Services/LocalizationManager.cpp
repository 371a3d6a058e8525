/*
 * Keeps the chosen interface language and the text table of its language file, with one mutex
 * guarding both and the update id, while observers live in a separately shared block with its own
 * lock. The constructor and setCurrentLanguage choose the language, then loadTexts parses that
 * language's file, falls back to the English file when it is missing or not an object, and renews
 * the update id. setCurrentLanguage calls observers outside every lock, so an observer may call
 * back into the manager or add and remove observers.
 */
#include "Services/LocalizationManager.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>

#include "Runtime/DependencyValues.h"
#include "Services/FileLog.h"

namespace lumenvale {
namespace {

// A random (version 4) UUID in its usual text form.
std::string makeUuid() {
    // One generator per thread, seeded once from the random device, so concurrent callers never
    // share its state.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uint64_t high = generator();
    std::uint64_t low = generator();
    // Sets the version nibble (bits 12 to 15 of the high word) to 4 and the top two bits of the
    // low word to 10, the RFC 4122 variant; the format then prints 8-4-4-4-12 hex digits, 36
    // characters plus the terminator that text holds.
    high = (high & ~0xF000ULL) | 0x4000ULL;
    low = (low & ~(0xC0ULL << 56)) | (0x80ULL << 56);
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

// The string entries of a language file; none when there is no file or it is not a JSON object.
std::optional<std::map<std::string, std::string, std::less<>>> parseLanguageFile(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // Without exceptions a parse error yields a discarded value, which is not an object and so
    // gives none.
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    std::map<std::string, std::string, std::less<>> texts;
    // Nested objects, numbers and other non-string values are skipped, so only flat string entries
    // become texts.
    for (const auto& [key, value] : parsed.items()) {
        if (value.is_string()) {
            texts.emplace(key, value.get<std::string>());
        }
    }
    return texts;
}

}  // namespace

LocalizationManager& LocalizationManager::shared() {
    static LocalizationManager manager(dependency<UserDefaultsKey>(), systemLocaleName());
    return manager;
}

LocalizationManager::LocalizationManager(std::shared_ptr<UserDefaults> defaults, std::string_view localeName,
                                         LanguageFiles languageFiles)
    : defaults_(std::move(defaults)), languageFiles_(std::move(languageFiles)) {
    // An empty function falls back to the built-in files, so loadTexts can always call
    // languageFiles_.
    if (!languageFiles_) {
        languageFiles_ = embeddedLanguageFile;
    }
    std::optional<AppLanguage> stored;
    if (defaults_) {
        if (auto raw = defaults_->string(defaultsKey::appLanguage)) {
            stored = fromRawValue<AppLanguage>(*raw);
        }
    }
    // An unknown stored value is left as it is until the user picks a language.
    currentLanguage_ = stored.value_or(detectLanguageFromLocale(localeName));
    // loadTexts reads the language through the locking getter, so it must run after
    // currentLanguage_ is set.
    loadTexts();
}

LocalizationManager::~LocalizationManager() = default;

AppLanguage LocalizationManager::currentLanguage() const {
    std::lock_guard lock(mutex_);
    return currentLanguage_;
}

void LocalizationManager::setCurrentLanguage(AppLanguage language) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        if (language != currentLanguage_) {
            currentLanguage_ = language;
            changed = true;
        }
    }
    if (changed) {
        if (defaults_) {
            defaults_->set(defaultsKey::appLanguage, std::string(rawValue(language)));
        }
        // The defaults are written and the texts reloaded outside the lock because loadTexts takes
        // mutex_ itself.
        loadTexts();
    }

    // The observer pointers are copied under the lock and called without it, so an observer can
    // call observe or release a token without deadlocking on observers_->mutex.
    std::vector<std::shared_ptr<std::function<void()>>> snapshot;
    {
        std::lock_guard lock(observers_->mutex);
        for (const auto& entry : observers_->entries) {
            snapshot.push_back(entry.second);
        }
    }
    for (const auto& observer : snapshot) {
        // An observer removed by an earlier one in this round is not called.
        bool stillObserving = false;
        {
            std::lock_guard lock(observers_->mutex);
            // Entries are matched by pointer identity, since each registration owns its own shared
            // function.
            stillObserving = std::any_of(observers_->entries.begin(), observers_->entries.end(),
                                         [&](const auto& entry) { return entry.second == observer; });
        }
        if (stillObserving) {
            (*observer)();
        }
    }
}

std::string LocalizationManager::languageUpdateId() const {
    std::lock_guard lock(mutex_);
    return languageUpdateId_;
}

ObserverToken LocalizationManager::observe(std::function<void()> observer) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(observers_->mutex);
        id = observers_->nextId++;
        observers_->entries.emplace_back(id, std::make_shared<std::function<void()>>(std::move(observer)));
    }
    // The token holds only a weak pointer to the observers block, so releasing it after the
    // manager is gone does nothing.
    std::weak_ptr<Observers> weak = observers_;
    return ObserverToken([weak, id] {
        if (auto observers = weak.lock()) {
            std::lock_guard lock(observers->mutex);
            std::erase_if(observers->entries, [id](const auto& entry) { return entry.first == id; });
        }
    });
}

std::string LocalizationManager::text(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = texts_.find(key);
    // A missing key reads back as itself, e.g. text("menu.quit") gives "menu.quit" when the file
    // has no such entry.
    return found == texts_.end() ? std::string(key) : found->second;
}

void LocalizationManager::loadTexts() {
    const AppLanguage language = currentLanguage();
    const std::string_view code = rawValue(language);
    auto texts = parseLanguageFile(languageFiles_(code));
    if (!texts) {
        fileLog("Language bundle not found for: " + std::string(code) + ", using main bundle",
                FileLogLevel::warning);
        texts = parseLanguageFile(languageFiles_(rawValue(AppLanguage::english)));
    }
    std::lock_guard lock(mutex_);
    // When even the English file is unusable the table is emptied, and every key then reads back
    // as itself.
    texts_ = texts.value_or(std::map<std::string, std::string, std::less<>>{});
    languageUpdateId_ = makeUuid();
}

std::string localized(std::string_view key) {
    return LocalizationManager::shared().text(key);
}

}  // namespace lumenvale
