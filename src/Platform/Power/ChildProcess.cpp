/*
 * Starts a program with posix_spawn from an argument list and watches it until it is reaped. start
 * points the three standard streams at /dev/null, closes every higher descriptor, and resets the
 * signal mask and dispositions for the child. isRunning polls waitpid without blocking and latches
 * reaped_ once the child is gone. The destructor sends SIGTERM only while isRunning is true, and
 * leaves the waiting to a pool task.
 */
#include "Platform/Power/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "Runtime/Background.h"

extern char** environ;

namespace lumenvale {

namespace {

// Gives a terminated child a moment to go, then kills it; either way it is reaped.
void reapInBackground(pid_t pid) {
    // Runs on the shared pool so destruction never blocks. It polls every 10 ms for two seconds,
    // then sends SIGKILL and waits with blocking.
    BackgroundPool::shared().submit([pid] {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
            // A failure other than EINTR, such as ECHILD, means nothing is left to wait for, so
            // the task ends without a kill.
            if (done == pid || (done < 0 && errno != EINTR)) {
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    });
}

}  // namespace

Result<std::unique_ptr<SpawnedProcess>, std::string> SpawnedProcess::start(
    const std::vector<std::string>& arguments) {
    using Failure = Result<std::unique_ptr<SpawnedProcess>, std::string>;
    if (arguments.empty()) {
        return Failure::failure(std::strerror(EINVAL));
    }
    // The pointers borrow each string's buffer, which stays valid for the whole posix_spawn call;
    // the final nullptr ends argv.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else of ours: an inherited inhibitor fd would outlive its release.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // The calling thread's blocked and ignored signals must not reach the child.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // argv[0] is taken as a path, with no PATH search. posix_spawn returns an error number rather
    // than setting errno, hence strerror(status).
    const int status = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) {
        return Failure::failure(std::strerror(status));
    }
    return std::unique_ptr<SpawnedProcess>(new SpawnedProcess(pid));
}

SpawnedProcess::~SpawnedProcess() {
    if (isRunning()) {
        ::kill(pid_, SIGTERM);
        reapInBackground(pid_);
    }
}

bool SpawnedProcess::isRunning() {
    if (reaped_) {
        return false;
    }
    pid_t done = 0;
    do {
        done = ::waitpid(pid_, nullptr, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) {
        return true;
    }
    // Reaped now, or no longer our child to wait for.
    reaped_ = true;
    return false;
}

}  // namespace lumenvale
