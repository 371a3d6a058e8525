#include "Services/AtomicFileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace lumenvale {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunkSize = 1 << 20;

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports close's own error, which is where some file systems report failed writes.
    int close() {
        const int result = ::close(std::exchange(fd_, -1));
        return result;
    }
    void reset() {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }

private:
    int fd_;
};

// A file that is unlinked at the end of the scope unless it was kept.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!kept_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const fs::path& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

std::error_code lastError() {
    return {errno, std::generic_category()};
}

FileCopyError copyError(FileCopyError::Stage stage, std::error_code code) {
    return FileCopyError{stage, code};
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string FileCopyError::description() const {
    const char* what = stage == Stage::read    ? "reading failed"
                       : stage == Stage::write ? "writing failed"
                                               : "copy not readable";
    return std::string(what) + ": " + code.message();
}

Result<void, FileCopyError> copyFileAtomically(const fs::path& source, const fs::path& destination) {
    using Stage = FileCopyError::Stage;
    using Outcome = Result<void, FileCopyError>;

    UniqueFd input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.valid()) {
        return Outcome::failure(copyError(Stage::read, lastError()));
    }

    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + destination.filename().string() + ".XXXXXX")).string();
    UniqueFd output(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!output.valid()) {
        return Outcome::failure(copyError(Stage::write, lastError()));
    }
    TemporaryFile temporary{fs::path(pattern)};

    std::vector<char> buffer(kChunkSize);
    while (true) {
        const ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Outcome::failure(copyError(Stage::read, lastError()));
        }
        if (count == 0) {
            break;
        }
        if (!writeAll(output.get(), buffer.data(), static_cast<std::size_t>(count))) {
            return Outcome::failure(copyError(Stage::write, lastError()));
        }
    }
    if (::fsync(output.get()) != 0 || output.close() != 0) {
        return Outcome::failure(copyError(Stage::write, lastError()));
    }
    if (UniqueFd check(::open(temporary.path().c_str(), O_RDONLY | O_CLOEXEC)); !check.valid()) {
        return Outcome::failure(copyError(Stage::verify, lastError()));
    }
    if (::rename(temporary.path().c_str(), destination.c_str()) != 0) {
        return Outcome::failure(copyError(Stage::write, lastError()));
    }
    temporary.keep();
    return Outcome::success();
}

}  // namespace lumenvale
