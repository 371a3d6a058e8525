// The language files under src/Resources: every language has the texts of the same keys, formats take the
// arguments the code passes, and every key the code looks up has a text.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumenvale {
namespace {

namespace fs = std::filesystem;

// LUMENVALE_SOURCE_DIR must be defined when this file is compiled. Both the language files and the
// sources scanned for lookups are found under this root, so the checks read the files in the
// source tree.
const fs::path kSourceDir = LUMENVALE_SOURCE_DIR;
const fs::path kResourcesDir = kSourceDir / "src" / "Resources";

// Each code names a directory under src/Resources that holds a Localizable.json. "en" is the
// reference: the other languages are compared against its keys and placeholders.
constexpr std::array<const char*, 7> kLanguages{"en", "ko", "ja", "es", "fr", "zh-Hant", "zh-Hans"};

// The formats and the arguments the code hands them, in order. Every other text is shown as it is and
// must hold no placeholder.
const std::map<std::string, std::vector<std::string>> kFormats{
    {"credential.checkFailed", {"%@"}},
    {"credential.saveFailed", {"%@"}},
    {"credential.step", {"%d", "%d"}},
    {"dmg.copyFailed.message", {"%@"}},
    {"lockOverlay.tooManyAttempts", {"%d"}},
    {"menu.autoUnlockIn", {"%@"}},
    {"menu.locked_duration", {"%@"}},
    {"settings.emergencyHotkey.summary", {"%@", "%d"}},
    {"settings.emergencyHotkey.times", {"%d"}},
    {"time.format", {"%02d", "%02d"}},
    {"unlock.cooldown", {"%d"}},
    {"video.refused.noPicture", {"%@"}},
    {"video.refused.notAVideo", {"%@"}},
};

// Keys built from the settings enumerations' cases: no string literal names them in a lookup.
struct EnumerationKeys {
    // Used only to name the enumeration in a failure message.
    const char* enumeration;
    // Each of these keys must have an English text.
    std::vector<const char*> keys;
};
// These keys are checked separately in EveryKeyTheCodeLooksUpHasAnEnglishText, because lookups()
// only finds keys written as string literals.
const EnumerationKeys kEnumerationKeys[] = {
    {"UnlockMethod",
     {"settings.unlock_method.pin", "settings.unlock_method.password", "settings.unlock_method.touchid",
      "settings.unlock_method.gesture"}},
    {"LockDuration",
     {"settings.lockDuration.never", "settings.lockDuration.1min", "settings.lockDuration.5min",
      "settings.lockDuration.10min", "settings.lockDuration.30min", "settings.lockDuration.1hour",
      "settings.lockDuration.2hours"}},
    {"SleepPreventionDuration",
     {"settings.sleep.indefinitely", "settings.sleep.5minutes", "settings.sleep.10minutes",
      "settings.sleep.15minutes", "settings.sleep.30minutes", "settings.sleep.1hour", "settings.sleep.2hours",
      "settings.sleep.5hours"}},
    {"SleepPreventionCondition", {"settings.sleep.whileAppRunning", "settings.sleep.whileScreenLocked"}},
    {"VideoDisplayMode",
     {"settings.videoSettings.eachMonitor", "settings.videoSettings.eachMonitorDesc",
      "settings.videoSettings.spanMonitors", "settings.videoSettings.spanMonitorsDesc",
      "settings.videoSettings.primaryOnly", "settings.videoSettings.primaryOnlyDesc"}},
    {"VideoLoopType",
     {"settings.video.loopType.normal", "settings.video.loopType.normal.description",
      "settings.video.loopType.bounce", "settings.video.loopType.bounce.description"}},
};

// The first-run set-up and the settings page find their window by one of these words in its title.
const char* const kSettingsWindowTitleWords[] = {"Lumenvale", "Settings",   "설정",         "設定",
                                                 "设置",      "Paramètres", "Configuración"};

// Joins with ", " and gives "(none)" when nothing was added, so a failure message never ends
// blank. For example, {"%d", "%@"} gives "%d, %@", and {} gives "(none)", as the fixture "has
// placeholders (none)" expects.
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : ", ") + item;
    }
    return out.empty() ? "(none)" : out;
}

// --- reading a language file

struct LanguageFile {
    // Only the top-level entries whose values are strings, sorted by key.
    std::map<std::string, std::string> texts;
    // Readable descriptions of what went wrong; empty means the file is usable.
    std::vector<std::string> problems;
};

// Parses with a callback so that duplicate top-level keys can be counted, then keeps only string
// values. If parsing throws, the problem list still holds any duplicates the callback reported
// before the error.
LanguageFile parseLanguageFile(const std::string& text) {
    LanguageFile file;
    std::set<std::string> seen;
    // The parser keeps the last of two equal keys; the callback sees both.
    auto callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // Top-level keys arrive at depth 1. In {"a": {"a": "nested"}} the inner "a" arrives at
        // depth 2, so it is not taken for a duplicate of the outer one.
        if (event == nlohmann::json::parse_event_t::key && depth == 1) {
            const std::string key = parsed.get<std::string>();
            if (!seen.insert(key).second) {
                file.problems.push_back("duplicate key \"" + key + "\"");
            }
        }
        // Returning true keeps every element in the result; false would drop it.
        return true;
    };
    nlohmann::json json;
    try {
        // With exceptions left on, malformed input throws parse_error instead of yielding a
        // discarded value.
        json = nlohmann::json::parse(text, callback);
    } catch (const nlohmann::json::parse_error& error) {
        file.problems.push_back(std::string("does not parse: ") + error.what());
        return file;
    }
    // An array or scalar at the top has no keys, so no text could be found by key.
    if (!json.is_object()) {
        file.problems.push_back("is not a JSON object");
        return file;
    }
    // A non-string value is reported, and the loop goes on, so the other keys are still kept. For
    // example, {"a": 3, "b": "x"} keeps "b" and reports "a".
    for (const auto& item : json.items()) {
        if (item.value().is_string()) {
            file.texts[item.key()] = item.value().get<std::string>();
        } else {
            file.problems.push_back("\"" + item.key() + "\" is not a string");
        }
    }
    return file;
}

// Built once on the first call (a function-local static), so every test in the process shares one
// read of the files. A language whose file cannot be opened still gets an entry, with a problem
// and no texts, so at() below never throws for a listed language.
const std::map<std::string, LanguageFile>& languageFiles() {
    static const std::map<std::string, LanguageFile> files = [] {
        std::map<std::string, LanguageFile> result;
        for (const char* language : kLanguages) {
            const fs::path path = kResourcesDir / language / "Localizable.json";
            // Read as raw bytes, so the JSON parser sees the UTF-8 exactly as stored.
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                result[language].problems.push_back("cannot read " + path.string());
                continue;
            }
            std::ostringstream text;
            text << in.rdbuf();
            result[language] = parseLanguageFile(text.str());
        }
        return result;
    }();
    return files;
}

// The English texts that the other checks compare against.
const std::map<std::string, std::string>& english() {
    return languageFiles().at("en").texts;
}

// --- placeholders

// The placeholders that formatText fills: flags 0 and -, width, precision, a length, and @ d i u f.
struct Placeholders {
    std::vector<std::string> arguments;  // in order: "%@", "%d", "%02d", …
    int lonePercents = 0;                // a '%' that starts no placeholder: formatText leaves it as written
    int percentPairs = 0;                // "%%": one percent sign once formatted, two when shown as written
};

// Scans left to right and returns each placeholder spelled exactly as written. Trace of
// "%02d:%02d": at i=0, end=1. The position set rejects '0'. The flag skip takes '0', so end=2. The
// width skip takes '2', so end=3. There is no '.' and no length letter. text[3]='d' is a
// conversion, so "%02d" is recorded and i=3. The same steps then find the second "%02d".
Placeholders placeholders(std::string_view text) {
    Placeholders result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        // Both characters of "%%" are consumed, so the second '%' never starts a placeholder of
        // its own.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++result.percentPairs;
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        auto skip = [&](std::string_view accepted) {
            while (end < text.size() && accepted.find(text[end]) != std::string_view::npos) {
                ++end;
            }
        };
        // The position set omits 0 so that a leading 0 is left for the flag skip. The digits this
        // skip takes still count, because the recorded argument is cut from the raw text.
        skip("123456789$");  // a position, as in %2$@
        skip("0-");
        skip("0123456789");
        if (end < text.size() && text[end] == '.') {
            ++end;
            skip("0123456789");
        }
        skip("hlqz");
        // Anything else counts as a lone '%'. Examples are "% done", a '%' at the very end, and
        // conversions outside @diuf such as "%s".
        if (end >= text.size() || std::string_view("@diuf").find(text[end]) == std::string_view::npos) {
            ++result.lonePercents;
            continue;
        }
        // The recorded text runs from '%' through the conversion, with position and flags kept. So
        // "%2$@" never equals "%@", and positional placeholders fail the comparison.
        result.arguments.emplace_back(text.substr(i, end - i + 1));
        // The loop's ++i resumes after the conversion character.
        i = end;
    }
    return result;
}

// What is wrong with a text, given the arguments the code formats it with; none when it is shown as written.
std::vector<std::string> placeholderProblems(std::string_view text,
                                             const std::optional<std::vector<std::string>>& formatArguments) {
    // Three rules apply. The placeholders must equal the expected arguments in order and spelling.
    // A lone '%' is an error only in a format. "%%" is an error only in a text shown as written.
    const Placeholders found = placeholders(text);
    std::vector<std::string> problems;
    // A text shown as written expects no placeholders at all, so any placeholder in it is
    // reported.
    const std::vector<std::string> expected = formatArguments.value_or(std::vector<std::string>{});
    // The comparison is exact: "%d:%d" against {"%02d", "%02d"} fails, as does the right pair in
    // the wrong order.
    if (found.arguments != expected) {
        problems.push_back("has placeholders " + joined(found.arguments) + ", wanted " + joined(expected));
    }
    if (formatArguments && found.lonePercents > 0) {
        problems.push_back("has a lone '%' in a format (write %%)");
    }
    if (!formatArguments && found.percentPairs > 0) {
        problems.push_back("has %% in a text shown as written (it shows two percent signs)");
    }
    return problems;
}

// nullopt means the key is not in kFormats, which marks the text as shown as written.
std::optional<std::vector<std::string>> formatArgumentsOf(const std::string& key) {
    const auto format = kFormats.find(key);
    return format == kFormats.end() ? std::nullopt : std::optional(format->second);
}

// --- keys the code looks up

// Comments blanked out (line breaks kept, so offsets still give line numbers); literals stay.
std::string withoutComments(std::string_view source) {
    // A small state machine over one copy of the source. Blanked characters become spaces in
    // place, so every offset into the result is an offset into the original.
    enum class State { code, lineComment, blockComment, string, character, rawString };
    std::string out(source);
    State state = State::code;
    std::string rawEnd;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        const char next = i + 1 < out.size() ? out[i + 1] : '\0';
        const char previous = i > 0 ? out[i - 1] : '\0';
        switch (state) {
            case State::code:
                // Only the first slash is blanked here. The second is blanked by the lineComment
                // state on the next pass.
                if (c == '/' && next == '/') {
                    state = State::lineComment;
                    out[i] = ' ';
                } else if (c == '/' && next == '*') {
                    state = State::blockComment;
                    out[i] = out[i + 1] = ' ';
                    ++i;
                } else if (c == 'R' && next == '"' && !std::isalnum(static_cast<unsigned char>(previous)) &&
                           previous != '_') {
                    const std::size_t open = out.find('(', i + 2);
                    if (open != std::string::npos) {
                        // For R"re( the closing sequence is )re" (the delimiter between the quote
                        // and the parenthesis). If no '(' follows, the state stays code and the
                        // '"' then opens an ordinary string.
                        rawEnd = ")" + out.substr(i + 2, open - i - 2) + "\"";
                        state = State::rawString;
                        i = open;
                    }
                } else if (c == '"') {
                    state = State::string;
                } else if (c == '\'' && !std::isdigit(static_cast<unsigned char>(previous))) {
                    state = State::character;  // a quote after a digit separates digits
                }
                break;
            case State::lineComment:
                if (c == '\n') {
                    state = State::code;
                } else {
                    out[i] = ' ';
                }
                break;
            case State::blockComment:
                if (c == '*' && next == '/') {
                    out[i] = out[i + 1] = ' ';
                    ++i;
                    state = State::code;
                } else if (c != '\n') {
                    out[i] = ' ';
                }
                break;
            case State::string:
            case State::character:
                // Skips the escaped character, so \" or \' does not end the literal.
                if (c == '\\') {
                    ++i;
                } else if (c == (state == State::string ? '"' : '\'') || c == '\n') {
                    state = State::code;
                }
                break;
            case State::rawString:
                if (out.compare(i, rawEnd.size(), rawEnd) == 0) {
                    // Lands on the closing quote; the loop's ++i moves past it.
                    i += rawEnd.size() - 1;
                    state = State::code;
                }
                break;
        }
    }
    return out;
}

// key is the literal's text as written, with escapes undecoded. line counts from 1.
struct Lookup {
    std::string key;
    int line;
};

// The string-literal first arguments of localized(…) and localizedFormat(…).
std::vector<Lookup> lookups(std::string_view source) {
    // Group 1 needs the start of the input or a character that cannot belong to a name, which
    // rules out delocalized(. Group 3 is the literal's content. localized(key) has no quote and
    // localizedText( has no '(' after the name, so neither matches. \s* lets the literal sit on
    // the next line.
    static const std::regex kCall(R"re((^|[^A-Za-z0-9_])localized(Format)?\s*\(\s*"((?:[^"\\\n]|\\.)*)")re");
    const std::string code = withoutComments(source);
    std::vector<Lookup> found;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kCall); it != std::sregex_iterator();
         ++it) {
        const auto offset = it->position(3);
        const int line = 1 + static_cast<int>(std::count(code.begin(), code.begin() + offset, '\n'));
        found.push_back({(*it)[3].str(), line});
    }
    return found;
}

// --- the checks, on the files

TEST(LocalizationFiles, EveryLanguageHasExactlyTheKeysOfEnglish) {
    // Every other comparison is against English, so the test stops if English could not be read.
    const auto& files = languageFiles();
    ASSERT_TRUE(files.at("en").problems.empty()) << "en: " << joined(files.at("en").problems);
    ASSERT_FALSE(english().empty()) << "en has no texts";
    // English itself is included and trivially has no missing or extra keys, but its file
    // problems, such as duplicates, are still reported.
    for (const char* language : kLanguages) {
        const LanguageFile& file = files.at(language);
        EXPECT_TRUE(file.problems.empty()) << language << ": " << joined(file.problems);
        std::vector<std::string> missing;
        std::vector<std::string> extra;
        for (const auto& entry : english()) {
            if (!file.texts.count(entry.first)) {
                missing.push_back(entry.first);
            }
        }
        for (const auto& entry : file.texts) {
            if (!english().count(entry.first)) {
                extra.push_back(entry.first);
            }
        }
        EXPECT_TRUE(missing.empty()) << language << " lacks: " << joined(missing);
        EXPECT_TRUE(extra.empty()) << language << " has keys English lacks: " << joined(extra);
    }
}

// Whitespace-only texts count as empty: find_first_not_of finds nothing in " \t\r\n" alone.
TEST(LocalizationFiles, NoTextIsEmpty) {
    for (const auto& [language, file] : languageFiles()) {
        for (const auto& [key, text] : file.texts) {
            EXPECT_NE(text.find_first_not_of(" \t\r\n"), std::string::npos)
                << language << ": \"" << key << "\" is empty";
        }
    }
}

// Checks in both directions: every format exists in English, and every English text has exactly
// the arguments from kFormats, or none if it is not a format.
TEST(LocalizationFiles, FormatsTakeTheArgumentsTheCodePasses) {
    for (const auto& [key, expected] : kFormats) {
        EXPECT_TRUE(english().count(key)) << "format \"" << key << "\" is missing from en";
    }
    for (const auto& [key, text] : english()) {
        for (const std::string& problem : placeholderProblems(text, formatArgumentsOf(key))) {
            ADD_FAILURE() << "en: \"" << key << "\" " << problem;
        }
    }
}

// Translations are compared with the English placeholders rather than with kFormats directly.
// Together with the previous test, this ties each translation to the code's arguments.
TEST(LocalizationFiles, EveryTranslationHasThePlaceholdersOfEnglishInTheSameOrder) {
    for (const auto& [language, file] : languageFiles()) {
        for (const auto& [key, text] : file.texts) {
            const auto source = english().find(key);
            if (source == english().end()) {
                continue;  // reported by the key comparison
            }
            const std::vector<std::string> wanted = placeholders(source->second).arguments;
            // A key in kFormats whose English text has no placeholders still counts as a format,
            // so a lone '%' in its translation is reported rather than a "%%".
            const bool isFormat = !wanted.empty() || kFormats.count(key);
            for (const std::string& problem :
                 placeholderProblems(text, isFormat ? std::optional(wanted) : std::nullopt)) {
                ADD_FAILURE() << language << ": \"" << key << "\" " << problem;
            }
        }
    }
}

TEST(LocalizationFiles, EveryKeyTheCodeLooksUpHasAnEnglishText) {
    ASSERT_FALSE(english().empty());
    // Every .h and .cpp under src is scanned, at any depth.
    for (const auto& entry : fs::recursive_directory_iterator(kSourceDir / "src")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream source;
        source << in.rdbuf();
        for (const Lookup& lookup : lookups(source.str())) {
            EXPECT_TRUE(english().count(lookup.key))
                << fs::relative(entry.path(), kSourceDir).string() << ":" << lookup.line << " looks up \""
                << lookup.key << "\", which en lacks";
        }
    }
    // Enumeration keys are assembled at run time, so the scan above cannot see them.
    for (const EnumerationKeys& enumeration : kEnumerationKeys) {
        for (const char* key : enumeration.keys) {
            EXPECT_TRUE(english().count(key))
                << enumeration.enumeration << " text \"" << key << "\" is missing";
        }
    }
}

TEST(LocalizationFiles, SettingsWindowTitleNamesTheWindowInEveryLanguage) {
    for (const auto& [language, file] : languageFiles()) {
        const auto title = file.texts.find("settings.window.title");
        // An assertion, because title is dereferenced below. The whole test stops at the first
        // language without the key.
        ASSERT_NE(title, file.texts.end()) << language << " has no settings.window.title";
        const bool named =
            std::any_of(std::begin(kSettingsWindowTitleWords), std::end(kSettingsWindowTitleWords),
                        [&](const char* word) { return title->second.find(word) != std::string::npos; });
        EXPECT_TRUE(named) << language << ": \"" << title->second << "\" holds none of the title words";
    }
}

// --- the checks themselves, on small fixtures: each must see the fault it is there for

TEST(LocalizationFileChecks, ReadingAFileReportsWhatWouldLoseOrBreakATextByKey) {
    // texts is the expected number of kept texts. problem is a substring that the one reported
    // problem must contain.
    struct Case {
        const char* json;
        std::size_t texts;
        const char* problem;  // empty: none
    };
    // With the duplicate "a.b", the parser keeps a single entry, so one text remains while the
    // duplicate is still reported.
    const Case cases[] = {
        {R"({"a.b": "x", "c": "y"})", 2, ""},
        {R"({"a.b": "x", "a.b": "y"})", 1, "duplicate key \"a.b\""},
        {R"({"a": {"a": "nested"}})", 0, "\"a\" is not a string"},
        {R"({"a": 3})", 0, "\"a\" is not a string"},
        {R"(["a"])", 0, "is not a JSON object"},
        {R"({"a": "x",)", 0, "does not parse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const LanguageFile file = parseLanguageFile(c.json);
        EXPECT_EQ(file.texts.size(), c.texts);
        if (*c.problem) {
            // Exactly one problem is required, so a check that reports too much fails as well as
            // one that misses its fault.
            ASSERT_EQ(file.problems.size(), 1u) << joined(file.problems);
            EXPECT_NE(file.problems.front().find(c.problem), std::string::npos) << file.problems.front();
        } else {
            EXPECT_TRUE(file.problems.empty()) << joined(file.problems);
        }
    }
}

TEST(LocalizationFileChecks, PlaceholdersMustMatchTheArgumentsInOrder) {
    using Arguments = std::optional<std::vector<std::string>>;
    struct Case {
        const char* text;
        Arguments formatArguments;  // none: shown as written
        const char* problem;        // empty: none
    };
    // Positional placeholders fail even when their order is right. "100 %" is allowed in a text
    // shown as written but not in a format. "%d%%" is allowed in a format because it formats to
    // one percent sign.
    const Case cases[] = {
        {"Plain text", std::nullopt, ""},
        {"Wird zu 100 % gesperrt", std::nullopt, ""},
        {"%02d:%02d", Arguments({"%02d", "%02d"}), ""},
        {"Press %@ within %d seconds", Arguments({"%@", "%d"}), ""},
        {"%d%% done", Arguments({"%d"}), ""},
        {"%2$@ then %1$d", Arguments({"%@", "%d"}), "has placeholders %2$@, %1$d"},
        {"Within %d seconds press %@", Arguments({"%@", "%d"}), "has placeholders %d, %@"},
        {"%d:%d", Arguments({"%02d", "%02d"}), "has placeholders %d, %d"},
        {"Locked for", Arguments({"%@"}), "has placeholders (none)"},
        {"Step %d", std::nullopt, "has placeholders %d"},
        {"%d % done", Arguments({"%d"}), "lone '%'"},
        {"100%% sure", std::nullopt, "two percent signs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::string> problems = placeholderProblems(c.text, c.formatArguments);
        if (*c.problem) {
            ASSERT_EQ(problems.size(), 1u) << joined(problems);
            EXPECT_NE(problems.front().find(c.problem), std::string::npos) << problems.front();
        } else {
            EXPECT_TRUE(problems.empty()) << joined(problems);
        }
    }
}

TEST(LocalizationFileChecks, LookupsAreFoundInCodeButNotInCommentsOrOtherCalls) {
    struct Case {
        const char* source;
        std::vector<std::string> found;  // "key:line"
    };
    // These cases cover a digit separator (1'000), a quote inside a character literal, and a //
    // inside both an ordinary and a raw string. None of them may hide or invent a lookup. The
    // block comment shows that lines are still counted through blanked text.
    const Case cases[] = {
        {R"(auto t = localized("menu.lock");)", {"menu.lock:1"}},
        {R"(x = lumenvale::localizedFormat( "menu.autoUnlockIn", text);)", {"menu.autoUnlockIn:1"}},
        {"f();\nreturn localized(\n    \"wrapped.key\");", {"wrapped.key:3"}},
        {R"(// localized("in.line.comment"))", {}},
        {"/* localizedFormat(\"in.block\")\n */ localized(\"after.block\");", {"after.block:2"}},
        {R"(s = "// not a comment"; t = localized("after.string");)", {"after.string:1"}},
        {R"src(s = R"(// raw)"; t = localized("after.raw");)src", {"after.raw:1"}},
        {R"(n = 1'000; c = '"'; t = localized("after.chars");)", {"after.chars:1"}},
        {R"(delocalized("a.b"); localized(key); localizedText("c.d");)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<std::string> found;
        for (const Lookup& lookup : lookups(c.source)) {
            found.push_back(lookup.key + ":" + std::to_string(lookup.line));
        }
        EXPECT_EQ(found, c.found);
    }
}

}  // namespace
}  // namespace lumenvale
