// Preloaded into the program by the single-instance tests: holds a start still between the steps of making
// its instance lock file, where a start racing it can find it. LUMENVALE_TEST_INSTANCE_LOCK_PAUSE is
// "unlocked:MS" (the file made, not yet locked) or "unwritten:MS" (locked, its pid not yet written).
// QLockFile makes the file, locks it with flock and then writes it: the pause sits on either side of that
// flock, once.
#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr std::string_view kLockFileName = "/com.veskari.Lumenvale.lock";

bool isInstanceLock(int fd) {
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
    return length > 0 &&
           std::string_view(target.data(), static_cast<std::size_t>(length)).ends_with(kLockFileName);
}

}  // namespace

extern "C" int flock(int fd, int operation) {
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    static bool paused = false;
    const char* pause = std::getenv("LUMENVALE_TEST_INSTANCE_LOCK_PAUSE");
    if (paused || !pause || (operation & LOCK_EX) == 0 || !isInstanceLock(fd)) {
        return real(fd, operation);
    }
    paused = true;
    const std::string_view setting(pause);
    const auto colon = setting.find(':');
    const std::chrono::milliseconds length(std::atoi(pause + colon + 1));
    const bool beforeTheLock = setting.substr(0, colon) == "unlocked";
    if (beforeTheLock) {
        std::this_thread::sleep_for(length);
    }
    const int result = real(fd, operation);
    if (!beforeTheLock) {
        std::this_thread::sleep_for(length);
    }
    return result;
}
