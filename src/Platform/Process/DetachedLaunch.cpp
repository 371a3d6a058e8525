/*
 * Starts a program through a double fork. The parent builds argv, the filtered environment and the
 * sleep interval before forking. The first child makes a new session and exits at once. The
 * grandchild clears its signal mask, closes descriptors from 3 up, sleeps out the delay and then
 * execs. The parent reaps only the first child, so it returns once that child has exited, before
 * the program has started.
 */
#include "Platform/Process/DetachedLaunch.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

extern char** environ;

namespace lumenvale {

bool launchDetached(const std::vector<std::string>& arguments, std::chrono::milliseconds delay,
                    const std::vector<std::string>& unset) {
    if (arguments.empty() || arguments.front().empty()) {
        return false;
    }
    // Everything the child needs is made here: between fork and exec only async-signal-safe calls.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; entry && *entry; ++entry) {
        bool dropped = false;
        for (const std::string& name : unset) {
            // An entry is dropped only when the name is followed by '='. With unset {"HOME"},
            // "HOME=/root" is dropped but "HOMEDIR=/x" is kept.
            if (std::strncmp(*entry, name.c_str(), name.size()) == 0 && (*entry)[name.size()] == '=') {
                dropped = true;
                break;
            }
        }
        if (!dropped) {
            envp.push_back(*entry);
        }
    }
    envp.push_back(nullptr);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count();
    // 1500 ms gives 1500000000 ns, so tv_sec 1 and tv_nsec 500000000.
    timespec wait{static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};

    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // The intermediate child leaves at once, so the program is adopted by init and nobody has to
        // wait for it.
        ::setsid();
        if (::fork() != 0) {
            ::_exit(0);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
        while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace lumenvale
