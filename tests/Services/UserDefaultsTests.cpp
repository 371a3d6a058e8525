/*
 * Exercises the user defaults stores through their effects on disk. JsonFileUserDefaults must
 * carry values into a new store on the same path, write one compact object, and give owner-only
 * modes to the folder and the file. It must also replace the file rather than rewrite it in place,
 * and leave unreadable or partly unreadable files alone until the next write keeps a timestamped
 * copy and logs one warning. Further tests pin how the live path is chosen from XDG_CONFIG_HOME
 * and HOME, what the typed getters return, and that test dependency contexts get separate stores.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/DependencyValues.h"
#include "Services/InMemoryUserDefaults.h"
#include "Services/JsonFileUserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::LogCapture;
using testing::ScopedEnvironment;
using testing::ScratchFolder;

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream truncates, writes and closes within this statement, so the bytes are on
// disk before the next line runs.
void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Keeps the permission bits, including setuid, setgid and sticky, and drops the file-type bits; a
// failed stat counts as a test failure and yields 0.
mode_t permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Comparing inode numbers tells a file replaced by a new one from a file rewritten in place.
ino_t inode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// Neither folder on the way to the file exists at first, so the store has to create both.
class JsonFileStore : public ::testing::Test {
protected:
    fs::path folder() const { return scratch_.path() / "config" / "Lumenvale"; }
    fs::path file() const { return folder() / "defaults.json"; }

    ScratchFolder scratch_;
};

// The inner scope destroys the first store before the file is reopened. Removing a key that was
// never set still reports true. Of the three keys set, one is removed, which leaves two. The file
// equals its own dump(), so it has no whitespace and its keys are in the sorted order of
// nlohmann::json objects.
TEST_F(JsonFileStore, KeepsValuesForTheNextStoreAsOneCompactObject) {
    {
        JsonFileUserDefaults store(file());
        EXPECT_EQ(store.get("missing"), std::nullopt);
        EXPECT_TRUE(store.set("Lumenvale.AppLanguage", "ko"));
        EXPECT_TRUE(store.set("touchIDEnabled", true));
        EXPECT_TRUE(store.set("Stillgate.Settings", {{"showClock", true}, {"overlayOpacity", 0.9}}));
        EXPECT_TRUE(store.set("touchIDEnabled", false));
        EXPECT_TRUE(store.remove("Lumenvale.AppLanguage"));
        EXPECT_TRUE(store.remove("never.set"));
    }
    JsonFileUserDefaults reopened(file());
    EXPECT_EQ(reopened.get("Lumenvale.AppLanguage"), std::nullopt);
    EXPECT_EQ(reopened.get("touchIDEnabled"), json(false));
    EXPECT_EQ(reopened.get("Stillgate.Settings"), json({{"showClock", true}, {"overlayOpacity", 0.9}}));

    const std::string text = contentsOf(file());
    const json parsed = json::parse(text);
    EXPECT_EQ(text, parsed.dump());
    EXPECT_EQ(parsed.size(), 2u);
}

TEST_F(JsonFileStore, TheFolderIsMadeOwnerOnlyAndTheFileIsReplacedAtomicallyWithMode0600) {
    // With the umask cleared, the modes checked below are the ones the store asks for, not ones
    // the mask narrowed.
    const mode_t previousMask = ::umask(0);
    JsonFileUserDefaults store(file());
    ASSERT_TRUE(store.set("a", 1));
    ::umask(previousMask);
    EXPECT_EQ(permissions(folder()), 0700u);
    EXPECT_EQ(permissions(folder().parent_path()), 0700u);
    EXPECT_EQ(permissions(file()), 0600u);

    // A file someone made readable is replaced, not rewritten in place: a link to the old one keeps it.
    ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
    const fs::path oldCopy = scratch_.path() / "old-link";
    // If the store rewrote the file in place, this link would show the new contents too.
    fs::create_hard_link(file(), oldCopy);
    const ino_t before = inode(file());
    ASSERT_TRUE(store.set("b", 2));
    EXPECT_NE(inode(file()), before);
    EXPECT_EQ(contentsOf(oldCopy), R"({"a":1})");
    EXPECT_EQ(contentsOf(file()), R"({"a":1,"b":2})");
    EXPECT_EQ(permissions(file()), 0600u);

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

// The copies a write kept of what it replaced, by name.
std::vector<fs::path> keptCopies(const fs::path& folder) {
    // Matches defaults.unreadable- followed by a date, a six-digit time and an optional numeric
    // suffix; sorting gives a stable order to compare.
    static const std::regex name(R"(defaults\.unreadable-\d{4}-\d{2}-\d{2}-\d{6}(-\d+)?\.json)");
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (std::regex_match(entry.path().filename().string(), name)) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(JsonFileStore, AFileThatCannotBeReadStaysUntilTheNextWriteWhichKeepsACopyOfItFirst) {
    const struct {
        const char* name;
        std::string stored;
        bool copied;
    } cases[] = {
        {"cut short", "{\"a\": 1", true}, {"an array", "[1, 2]", true}, {"a string", "\"text\"", true},
        {"not text", "\xff\xfe", true},   {"empty", "", false},         {"blank", " \n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh folder, so copies kept by earlier cases are not counted.
        fs::remove_all(folder());
        fs::create_directories(folder());
        write(file(), c.stored);
        LogCapture logs;
        JsonFileUserDefaults store(file());
        EXPECT_EQ(store.get("a"), std::nullopt);
        EXPECT_EQ(store.string("a"), std::nullopt);
        EXPECT_TRUE(store.remove("a"));
        EXPECT_EQ(contentsOf(file()), c.stored) << "reading and removing nothing leave the file alone";
        EXPECT_TRUE(logs.lines().empty()) << logs;

        EXPECT_TRUE(store.set("b", "new"));
        EXPECT_EQ(contentsOf(file()), R"({"b":"new"})");
        const auto copies = keptCopies(folder());
        // Empty and blank files hold nothing to lose, so the write replaces them without a copy or
        // a warning.
        if (!c.copied) {
            EXPECT_TRUE(copies.empty());
            EXPECT_TRUE(logs.lines().empty()) << logs;
            continue;
        }
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(contentsOf(copies[0]), c.stored);
        EXPECT_EQ(permissions(copies[0]), 0600u);
        EXPECT_EQ(
            logs.lines(),
            (std::vector<LogCapture::Line>{
                {FileLogLevel::warning, "⚠️ The user defaults file could not be read; it was kept as " +
                                            copies[0].string() + " before a new one is written"}}));

        // The file is sound again: the next write keeps no further copy.
        EXPECT_TRUE(store.set("c", 1));
        EXPECT_EQ(keptCopies(folder()).size(), 1u);
    }
}

TEST_F(JsonFileStore, AKeptCopyIsNeverOverwritten) {
    fs::create_directories(folder());
    JsonFileUserDefaults store(file());
    // The store is opened before the file is spoiled, and each copy holds the text written just
    // before its set. So set reads the current file again rather than trusting what it loaded.
    for (const std::string corrupt : {"first {", "second {", "third {"}) {
        write(file(), corrupt);
        ASSERT_TRUE(store.set("a", 1));
    }
    std::vector<std::string> kept;
    for (const auto& copy : keptCopies(folder())) {
        kept.push_back(contentsOf(copy));
    }
    // Copies are compared by content, since their names need not sort in the order they were
    // written.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first {", "second {", "third {"}));
}

// One byte that is not UTF-8 or one number past a double's range costs only its own value.
TEST_F(JsonFileStore, AValueAStrictReaderRefusesCostsOnlyThatValue) {
    fs::create_directories(folder());
    // At load, the byte that is not UTF-8 becomes U+FFFD, numbers too large in size become null,
    // the one too small becomes 0.0, and every other value is kept. Nothing is logged until the
    // first write, which keeps a copy of the original bytes.
    const std::string stored =
        "{\"Lumenvale.AppLanguage\":\"ko\",\"touchIDEnabled\":true,"
        "\"Stillgate.Settings\":{\"customLockHintText\":\"caf\xe9\",\"videoOpacity\":1e400,"
        "\"overlayOpacity\":-1e999,\"lockDuration\":\"hours1\",\"tiny\":1e-400}}";
    write(file(), stored);
    LogCapture logs;
    JsonFileUserDefaults store(file());
    EXPECT_EQ(store.string("Lumenvale.AppLanguage"), "ko");
    EXPECT_TRUE(store.boolean("touchIDEnabled"));
    EXPECT_EQ(store.get("Stillgate.Settings"), json({{"customLockHintText", "caf\xEF\xBF\xBD"},
                                                     {"videoOpacity", nullptr},
                                                     {"overlayOpacity", nullptr},
                                                     {"lockDuration", "hours1"},
                                                     {"tiny", 0.0}}));
    EXPECT_TRUE(logs.lines().empty()) << logs;

    ASSERT_TRUE(store.set("touchIDEnabled", false));
    const auto copies = keptCopies(folder());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(contentsOf(copies[0]), stored);
    EXPECT_EQ(logs.lines(), (std::vector<LogCapture::Line>{
                                {FileLogLevel::warning,
                                 "⚠️ Some values of the user defaults file could not be read; it was "
                                 "kept as " +
                                     copies[0].string() + " before a new one is written"}}));
    EXPECT_EQ(json::parse(contentsOf(file()))["Lumenvale.AppLanguage"], "ko");
}

TEST_F(JsonFileStore, AFailedWriteReportsFalseAndKeepsTheStoredFile) {
    JsonFileUserDefaults store(file());
    ASSERT_TRUE(store.set("kept", "value"));
    const std::string before = contentsOf(file());

    // A string that is not UTF-8 cannot be written as JSON, so the set fails and neither the file
    // nor the stored values change.
    EXPECT_FALSE(store.set("path", std::string("\xff not UTF-8")));
    EXPECT_EQ(contentsOf(file()), before);
    EXPECT_EQ(store.string("kept"), "value");

    // Where the folder should be there is a file: nothing can be written, nothing is thrown.
    const fs::path blocked = scratch_.path() / "blocked";
    write(blocked, "x");
    // One component of this path is a regular file, so the folders cannot be created.
    JsonFileUserDefaults nowhere(blocked / "Lumenvale" / "defaults.json");
    EXPECT_FALSE(nowhere.set("a", 1));
    EXPECT_EQ(nowhere.get("a"), std::nullopt);

    // A file that exists but cannot be read is not overwritten with only the new key.
    const fs::path unreadable = scratch_.path() / "unreadable.json";
    fs::create_directories(unreadable);
    JsonFileUserDefaults directory(unreadable);
    EXPECT_FALSE(directory.set("a", 1));
    EXPECT_TRUE(fs::is_directory(unreadable));
}

// XDG_CONFIG_HOME is used only when it is set, non-empty and absolute; otherwise the file goes
// under HOME/.config.
TEST(LiveUserDefaultsFile, UnderTheConfigHome) {
    struct Case {
        std::optional<std::string> xdgConfigHome;
        std::optional<std::string> home;
        std::string expected;
    };
    const Case cases[] = {
        {"/cfg", "/home/ann", "/cfg/Lumenvale/defaults.json"},
        {std::nullopt, "/home/ann", "/home/ann/.config/Lumenvale/defaults.json"},
        {"", "/home/ann", "/home/ann/.config/Lumenvale/defaults.json"},
        {"relative/cfg", "/home/ann", "/home/ann/.config/Lumenvale/defaults.json"},
    };
    for (const Case& c : cases) {
        // Both guards are declared inside the loop body, so each case restores the variables
        // before the next one; HOME is restored first because it was constructed last.
        ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(liveUserDefaultsFile(), fs::path(c.expected)) << c.xdgConfigHome.value_or("(unset)");
    }
}

TEST(LiveUserDefaultsFile, TheLiveStoreWritesThere) {
    ScratchFolder scratch;
    ScopedEnvironment xdg("XDG_CONFIG_HOME", scratch.path().string());
    auto store = makeLiveUserDefaults();
    ASSERT_TRUE(store->set("touchIDEnabled", true));
    EXPECT_EQ(contentsOf(scratch.path() / "Lumenvale" / "defaults.json"), R"({"touchIDEnabled":true})");
}

// string answers only for JSON strings, and boolean is true only for a stored true; the string
// "true" and the number 1 both read as false.
TEST(UserDefaultsGetters, TypedReadsOfAbsentOrOtherValuesGiveTheNeutralValue) {
    InMemoryUserDefaults store(json{{"name", "ko"}, {"flag", true}, {"number", 1}, {"text", "true"}});
    EXPECT_EQ(store.string("name"), "ko");
    EXPECT_EQ(store.string("number"), std::nullopt);
    EXPECT_EQ(store.string("absent"), std::nullopt);
    EXPECT_TRUE(store.boolean("flag"));
    EXPECT_FALSE(store.boolean("text"));
    EXPECT_FALSE(store.boolean("number"));
    EXPECT_FALSE(store.boolean("absent"));
}

// A value set in one test context cannot be seen in another context built the same way.
TEST(UserDefaultsGetters, EachTestDependencyContextHasAFreshStore) {
    DependencyValues first(DependencyContext::test);
    DependencyValues second(DependencyContext::test);
    first.get<UserDefaultsKey>()->set("touchIDEnabled", true);
    EXPECT_TRUE(first.get<UserDefaultsKey>()->boolean("touchIDEnabled"));
    EXPECT_FALSE(second.get<UserDefaultsKey>()->boolean("touchIDEnabled"));
}

}  // namespace
}  // namespace lumenvale
