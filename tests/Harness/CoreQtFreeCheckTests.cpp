/*
 * Runs the check-core-is-qt-free script from the test support directory over a temporary source
 * tree and asserts on its exit status and merged output. The fixture makes a fresh mkdtemp folder
 * for each test and removes it afterwards. write() fills that folder with files whose third line
 * is the line under test. runCheck() runs the script through popen, collects its output and
 * reduces the wait status to an exit code, so 1 means flagged and 0 means clean.
 */
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Stays -1 when popen fails or the script does not exit normally, which matches neither expected
// value 0 nor 1.
struct CheckResult {
    int status = -1;
    std::string output;
};

CheckResult runCheck(const fs::path& src) {
    // Single quotes keep paths with spaces intact in the shell, and 2>&1 folds the script's
    // diagnostics into output.
    const std::string command =
        std::string("'") + LUMENVALE_TEST_SUPPORT_DIR + "/check-core-is-qt-free' '" + src.string() + "' 2>&1";
    CheckResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[512];
    // fread returns 0 at end of stream, which ends the loop; each chunk is appended with its exact
    // length.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        result.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class CoreQtFreeCheck : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lumenvale-check.XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created folder's path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        src_ = pattern;
    }
    void TearDown() override { fs::remove_all(src_); }

    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((src_ / relative).parent_path());
        std::ofstream(src_ / relative) << "#pragma once\n#include <string>\n" << text << "\n";
    }

    fs::path src_;
};

TEST_F(CoreQtFreeCheck, FlagsQtIncludesOnlyInTheCore) {
    struct Case {
        const char* file;
        const char* line;
        bool flagged;
    };
    const Case cases[] = {
        {"Runtime/Store.h", "#include <QObject>", true},
        {"Models/SettingsState.cpp", "#include <QtCore/QString>", true},
        {"Services/LogWriter.cpp", "#  include \"QLocalHelper.h\"", true},
        {"Clients/ClockClient.h", "#include <qglobal.h>", true},
        {"Features/Lock/LockFeature.cpp", "#include <QTimer>", true},
        {"Features/Unlock/UnlockFeatureState.h", "#include <QString>", true},
        {"App/AppFeature.h", "#include <QVariant>", true},
        {"App/MenuBarContentModel.cpp", "#include <QString>", true},
        {"App/LockOverlayPresenter.h", "#include <QObject>", true},
        {"App/DiskImageInstallFlow.cpp", "#include <QFile>", true},
        {"App/MenuBarContentView.cpp", "#include <QMenu>", false},
        {"Features/Lock/LockView.cpp", "#include <QWidget>", false},
        {"App/main.cpp", "#include <QApplication>", false},
        {"Platform/X11/InputGrab.cpp", "#include <QObject>", false},
        {"Components/Button.h", "#include <QPushButton>", false},
        {"Runtime/Effect.h", "#include <queue>", false},
        {"Runtime/Task.h", "// #include <QObject> would drag Qt in", false},
        {"Services/Digest.cpp", "#include \"Services/Quantizer.h\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        // Emptying the folder first keeps an earlier case's file from changing this case's status.
        fs::remove_all(src_);
        write(c.file, c.line);
        const CheckResult result = runCheck(src_);
        EXPECT_EQ(result.status, c.flagged ? 1 : 0) << result.output;
        if (c.flagged) {
            // For example, "Runtime/Store.h:3:" must appear, so the report carries the relative
            // path and line number.
            EXPECT_NE(result.output.find(std::string(c.file) + ":3:"), std::string::npos) << result.output;
        }
    }
}

TEST_F(CoreQtFreeCheck, ListsEveryOffendingLineAmongCleanFiles) {
    write("Runtime/Store.h", "#include <vector>");
    write("Runtime/Store.cpp", "#include <QObject>\n#include <QTimer>");
    write("Features/Lock/LockView.h", "#include <QWidget>");

    const CheckResult result = runCheck(src_);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("Runtime/Store.cpp:3:#include <QObject>"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Runtime/Store.cpp:4:#include <QTimer>"), std::string::npos)
        << result.output;
    // Store.h holds only <vector>, and LockView.h, like the LockView.cpp case above, is not
    // flagged, so neither may appear.
    EXPECT_EQ(result.output.find("Store.h"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("LockView"), std::string::npos) << result.output;
}

}  // namespace
