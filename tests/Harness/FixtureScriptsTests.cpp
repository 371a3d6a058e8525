// The fixture scripts must hand back the wrapped command's status and leave nothing behind however they
// end: a swallowed status would turn failing tests green, and a leftover daemon or home would leak between
// parallel runs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Ending {
    const char* name;
    int signal;      // 0: the command itself exits with 7
    int exitStatus;  // expected exit status of the script, or -1 when it dies of the signal
};

void PrintTo(const Ending& ending, std::ostream* os) {
    *os << ending.name;
}

const Ending kEndings[] = {
    {"CommandExits7", 0, 7},
    {"SIGTERM", SIGTERM, 143},
    {"SIGINT", SIGINT, 130},
    {"SIGKILL", SIGKILL, -1},
};

const char* const kScripts[] = {"with-offscreen", "with-buses", "with-xvfb"};

struct Running {
    pid_t pid = -1;
    int output = -1;
};

// Starts SCRIPT around a command that prints the fixture folder, then exits with 7 or waits to be killed.
Running startScript(const std::string& script, bool commandExits) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // Default dispositions and no blocked signals, as under ctest.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const std::string path = std::string(LUMENVALE_TEST_SUPPORT_DIR) + "/" + script;
    std::vector<std::string> args = {
        path, "/bin/sh",
        "-c", "echo \"$LUMENVALE_TEST_FIXTURE_DIR\"; [ \"$1\" = exit ] && exit 7; exec sleep 60",
        "sh", commandExits ? "exit" : "wait"};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    Running running;
    if (posix_spawn(&running.pid, path.c_str(), &actions, &attributes, argv.data(), environ) != 0) {
        running.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    running.output = pipeFds[0];
    return running;
}

std::string readLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        if (::read(fd, &c, 1) != 1 || c == '\n') {
            break;
        }
        line += c;
    }
    return line;
}

// Plain read(2): /proc files of a process that exits meanwhile fail with ESRCH, which iostreams turn into
// exceptions.
std::string readFile(const fs::path& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// Every process started inside a fixture has its folder in its environment (HOME) or its command line.
std::vector<std::string> processesMentioning(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string cmdline = readFile(entry.path() / "cmdline");
        if (cmdline.find(dir) != std::string::npos ||
            readFile(entry.path() / "environ").find(dir) != std::string::npos) {
            found.push_back(name + " " + readFile(entry.path() / "comm"));
        }
    }
    return found;
}

class FixtureScripts : public ::testing::TestWithParam<std::tuple<const char*, Ending>> {};

TEST_P(FixtureScripts, KeepTheStatusAndLeaveNothingBehind) {
    const auto& [script, ending] = GetParam();
    Running running = startScript(script, ending.signal == 0);
    ASSERT_GT(running.pid, 0) << "cannot start " << script;

    const std::string dir = readLine(running.output, 60s);
    ::close(running.output);
    EXPECT_FALSE(dir.empty()) << script << " printed no fixture folder";
    if (ending.signal != 0) {
        ::kill(running.pid, ending.signal);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(running.pid, &status, 0), running.pid);
    if (ending.exitStatus >= 0) {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), ending.exitStatus);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), ending.signal);
    }
    if (dir.empty()) {
        return;
    }

    // After a SIGKILL the daemons follow through their parent-death signal and the watchdog removes the
    // folder; give both a moment.
    std::vector<std::string> left;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    do {
        left = processesMentioning(dir);
        if (left.empty() && !fs::exists(dir)) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_FALSE(fs::exists(dir)) << dir << " was left behind";
    EXPECT_TRUE(left.empty()) << "still running: " << ::testing::PrintToString(left);
}

INSTANTIATE_TEST_SUITE_P(Endings, FixtureScripts,
                         ::testing::Combine(::testing::ValuesIn(kScripts), ::testing::ValuesIn(kEndings)),
                         [](const auto& info) {
                             std::string name =
                                 std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                             for (char& c : name) {
                                 if (c == '-') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
