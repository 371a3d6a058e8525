#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Models/AppLanguage.h"
#include "Runtime/ObserverToken.h"
#include "Services/EmbeddedResources.h"
#include "Services/TextFormat.h"
#include "Services/UserDefaults.h"

namespace lumenvale {

// The interface language the user picked (independent of the system's), kept in the user defaults, and the
// texts of the dotted keys in that language. The texts are the language files built into the program.
class LocalizationManager {
public:
    // The process's manager, made on first use from the current dependencies' user defaults and the
    // POSIX locale of the environment.
    static LocalizationManager& shared();

    // The Localizable.json text of a language code; empty when the program has none for it.
    using LanguageFiles = std::function<std::string_view(std::string_view code)>;

    // `localeName` (such as "ko_KR.UTF-8") decides the language when none has been chosen.
    LocalizationManager(std::shared_ptr<UserDefaults> defaults, std::string_view localeName,
                        LanguageFiles languageFiles = embeddedLanguageFile);
    LocalizationManager(const LocalizationManager&) = delete;
    LocalizationManager& operator=(const LocalizationManager&) = delete;
    ~LocalizationManager();

    AppLanguage currentLanguage() const;
    // A different language is stored and its texts loaded; the same one stores and loads nothing.
    // Observers are told of every call, after it took effect.
    void setCurrentLanguage(AppLanguage language);

    // Renewed whenever the texts are loaded; views use it as their identity so that they rebuild.
    std::string languageUpdateId() const;

    ObserverToken observe(std::function<void()> observer);

    // The text of `key` in the current language, or the key itself when there is none.
    std::string text(std::string_view key) const;

private:
    void loadTexts();

    struct Observers {
        std::mutex mutex;
        std::uint64_t nextId = 1;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> entries;
    };

    std::shared_ptr<UserDefaults> defaults_;
    LanguageFiles languageFiles_;
    mutable std::mutex mutex_;
    AppLanguage currentLanguage_ = AppLanguage::english;
    std::map<std::string, std::string, std::less<>> texts_;
    std::string languageUpdateId_;
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

// The text of a dotted key in the current interface language. Call it with the key written out, so that
// the key check of the tests finds it.
std::string localized(std::string_view key);

// The same, with the placeholders of the text filled (see formatText).
template <class... Args>
std::string localizedFormat(std::string_view key, Args&&... args) {
    return formatText(localized(key), std::vector<FormatArg>{FormatArg(std::forward<Args>(args))...});
}

}  // namespace lumenvale
