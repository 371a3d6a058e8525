/*
 * Finds the backlight device under a sysfs-style root and reads its current and maximum
 * brightness. It also converts between raw values and levels from 0 to 1. A firmware device is
 * preferred, then a platform one, then a raw one; devices of any other type are skipped. Failures
 * are returned as negative errno values rather than thrown.
 */
#include "Platform/Power/Backlight.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace lumenvale {

namespace {

// A lower rank is preferred. 3 marks an unknown or unreadable type, which readBacklight skips.
int typeRank(const std::string& type) {
    if (type == "firmware") {
        return 0;
    }
    if (type == "platform") {
        return 1;
    }
    if (type == "raw") {
        return 2;
    }
    return 3;
}

std::optional<std::string> readLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

// A sysfs number, or a negative errno value.
Result<std::uint32_t, int> readNumber(const std::filesystem::path& file) {
    using Outcome = Result<std::uint32_t, int>;
    // Reads with the raw file descriptor so that the errno of a failed open or read can be
    // returned.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Outcome::failure(-errno);
    }
    std::array<char, 32> text{};
    ssize_t length = 0;
    do {
        // One byte of the buffer is left unread, and the read is retried when a signal interrupts
        // it.
        length = ::read(fd, text.data(), text.size() - 1);
    } while (length < 0 && errno == EINTR);
    // errno is saved before close, which could overwrite it.
    const int readError = errno;
    ::close(fd);
    if (length < 0) {
        return Outcome::failure(-readError);
    }
    std::uint32_t value = 0;
    // from_chars stops at the trailing newline, so "120\n" parses as 120. Text that does not start
    // with a digit gives -EINVAL.
    const auto parsed = std::from_chars(text.data(), text.data() + length, value);
    if (parsed.ec != std::errc() || parsed.ptr == text.data()) {
        return Outcome::failure(-EINVAL);
    }
    return value;
}

}  // namespace

float BacklightDevice::level() const {
    // For example, brightness 120 with a maximum of 480 gives 0.25.
    return static_cast<float>(static_cast<double>(brightness) / static_cast<double>(maxBrightness));
}

std::uint32_t BacklightDevice::rawValue(float level) const {
    // Rounds to the nearest raw step, for example 0.333 × 480 = 159.84 → 160.
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(level) * maxBrightness));
}

std::filesystem::path backlightRoot() {
    // A non-empty LUMENVALE_BACKLIGHT_ROOT replaces the sysfs folder.
    if (const char* root = std::getenv("LUMENVALE_BACKLIGHT_ROOT"); root != nullptr && *root != '\0') {
        return root;
    }
    return "/sys/class/backlight";
}

Result<BacklightDevice, int> readBacklight(const std::filesystem::path& root) {
    using Outcome = Result<BacklightDevice, int>;
    struct Candidate {
        int rank;
        std::string name;
    };
    std::vector<Candidate> candidates;
    std::error_code error;
    // An error opening or advancing the folder just ends the scan; a missing root yields no
    // candidates and so -ENOENT.
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // A missing type file reads as "", which ranks 3 and is skipped.
        const int rank = typeRank(readLine(it->path() / "type").value_or(""));
        if (rank < 3) {
            candidates.push_back({rank, name});
        }
    }
    if (candidates.empty()) {
        return Outcome::failure(-ENOENT);
    }
    // Equal ranks are broken by name, so of two raw devices "b" and "a", "a" is always chosen.
    const auto best = std::min_element(
        candidates.begin(), candidates.end(),
        [](const auto& a, const auto& b) { return a.rank != b.rank ? a.rank < b.rank : a.name < b.name; });
    BacklightDevice device{.name = best->name};
    auto brightness = readNumber(root / best->name / "brightness");
    if (!brightness) {
        return Outcome::failure(brightness.error());
    }
    auto maximum = readNumber(root / best->name / "max_brightness");
    if (!maximum) {
        return Outcome::failure(maximum.error());
    }
    // A zero maximum is refused, so level() never divides by zero.
    if (maximum.value() == 0) {
        return Outcome::failure(-EINVAL);
    }
    device.brightness = brightness.value();
    device.maxBrightness = maximum.value();
    return device;
}

std::string shortestDecimal(float value) {
    std::array<char, 32> buffer{};
    // to_chars with no format gives the shortest text that reads back to the same float, for
    // example 0.25f → "0.25".
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), written.ptr);
}

float clampBrightness(float value) {
    // NaN becomes full brightness; anything else is clamped to [0, 1], so 1.5 gives 1 and -0.2
    // gives 0.
    if (std::isnan(value)) {
        return 1.0f;
    }
    const float upper = std::min(value, 1.0f);
    return upper < 0.0f ? 0.0f : upper;
}

}  // namespace lumenvale
