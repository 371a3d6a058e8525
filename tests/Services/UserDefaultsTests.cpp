#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/DependencyValues.h"
#include "Services/InMemoryUserDefaults.h"
#include "Services/JsonFileUserDefaults.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedEnvironment;
using testing::ScratchFolder;

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

mode_t permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

ino_t inode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

class JsonFileStore : public ::testing::Test {
protected:
    fs::path folder() const { return scratch_.path() / "config" / "Lumenvale"; }
    fs::path file() const { return folder() / "defaults.json"; }

    ScratchFolder scratch_;
};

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

TEST_F(JsonFileStore, ACorruptOrNonObjectFileReadsAsEmptyAndStaysUntilTheNextWrite) {
    fs::create_directories(folder());
    for (const std::string corrupt : {"{\"a\": 1", "[1, 2]", "\"text\"", "", "\xff\xfe"}) {
        SCOPED_TRACE(corrupt);
        write(file(), corrupt);
        JsonFileUserDefaults store(file());
        EXPECT_EQ(store.get("a"), std::nullopt);
        EXPECT_EQ(store.string("a"), std::nullopt);
        EXPECT_TRUE(store.remove("a"));
        EXPECT_EQ(contentsOf(file()), corrupt) << "reading and removing nothing leave the file alone";
        EXPECT_TRUE(store.set("b", "new"));
        EXPECT_EQ(contentsOf(file()), R"({"b":"new"})");
    }
}

TEST_F(JsonFileStore, AFailedWriteReportsFalseAndKeepsTheStoredFile) {
    JsonFileUserDefaults store(file());
    ASSERT_TRUE(store.set("kept", "value"));
    const std::string before = contentsOf(file());

    EXPECT_FALSE(store.set("path", std::string("\xff not UTF-8")));
    EXPECT_EQ(contentsOf(file()), before);
    EXPECT_EQ(store.string("kept"), "value");

    // Where the folder should be there is a file: nothing can be written, nothing is thrown.
    const fs::path blocked = scratch_.path() / "blocked";
    write(blocked, "x");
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

TEST(UserDefaultsGetters, EachTestDependencyContextHasAFreshStore) {
    DependencyValues first(DependencyContext::test);
    DependencyValues second(DependencyContext::test);
    first.get<UserDefaultsKey>()->set("touchIDEnabled", true);
    EXPECT_TRUE(first.get<UserDefaultsKey>()->boolean("touchIDEnabled"));
    EXPECT_FALSE(second.get<UserDefaultsKey>()->boolean("touchIDEnabled"));
}

}  // namespace
}  // namespace lumenvale
