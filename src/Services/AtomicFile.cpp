/*
 * Implements the descriptor owner and the replace-by-rename routine. The routine makes a uniquely
 * named file beside the target and lets the writer fill it. It then syncs and closes the file,
 * runs the optional check, renames it over the target and syncs the folder. A scope guard removes
 * the temporary file on every early return or exception until the rename has placed it.
 */
#include "Services/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace lumenvale {
namespace fs = std::filesystem;

namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// The temporary file, removed at the end of the scope unless it has become the target.
class PendingFile {
public:
    explicit PendingFile(fs::path path) : path_(std::move(path)) {}
    // Runs on every return and on exceptions thrown by the writer, which is what leaves no stray
    // temporary file behind.
    ~PendingFile() {
        if (!placed_) {
            ::unlink(path_.c_str());
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const fs::path& path() const { return path_; }
    void placed() { placed_ = true; }

private:
    fs::path path_;
    bool placed_ = false;
};

// The rename reaches the disk with the folder. The target is already replaced by then, so a failure here
// is not reported: the caller must not take the new content for missing and write it again.
void syncFolder(const fs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

}  // namespace

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset(std::exchange(other.fd_, -1));
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    reset();
}

int UniqueFd::release() {
    return std::exchange(fd_, -1);
}

// Resetting to the descriptor already held keeps it open instead of closing the one now stored.
void UniqueFd::reset(int fd) {
    const int previous = std::exchange(fd_, fd);
    if (previous >= 0 && previous != fd) {
        ::close(previous);
    }
}

std::error_code UniqueFd::close() {
    if (fd_ < 0) {
        return {};
    }
    // Not retried on EINTR: Linux has released the descriptor whatever close answers.
    if (::close(std::exchange(fd_, -1)) != 0) {
        return lastError();
    }
    return {};
}

std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        if (written == 0) {
            // Nothing taken and no error: trying again would spin forever.
            return std::make_error_code(std::errc::io_error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void, AtomicReplaceError> replaceFileAtomically(const fs::path& target, mode_t mode,
                                                       const AtomicFileWriter& writer,
                                                       const AtomicReplaceOptions& options) {
    using Step = AtomicReplaceError::Step;
    using Outcome = Result<void, AtomicReplaceError>;

    // A target with no folder part, such as "pin.json", puts the temporary file in the working
    // folder, beside the target, where the rename can reach it.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // For a target "/d/pin.json" and no prefix, the template is "/d/.pin.json.XXXXXX"; mkostemp
    // replaces the six X's in place and creates the file exclusively.
    const std::string prefix =
        options.temporaryPrefix.empty() ? "." + target.filename().string() + "." : options.temporaryPrefix;
    std::string name = (folder / (prefix + "XXXXXX")).string();
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid()) {
        return Outcome::failure({Step::create, lastError(), {}});
    }
    // The guard starts only once the file exists; a create failure has no temporary name to
    // report.
    PendingFile pending{fs::path(name)};
    const auto fail = [&pending](Step step, std::error_code code) {
        return Outcome::failure({step, code, pending.path()});
    };

    // fchmod is not filtered by the umask, so the file ends with exactly `mode`.
    if (::fchmod(fd.get(), mode) != 0) {
        return fail(Step::write, lastError());
    }
    if (const std::error_code error = writer(fd.get())) {
        return fail(Step::write, error);
    }
    if (::fsync(fd.get()) != 0) {
        return fail(Step::write, lastError());
    }
    // Closed before the check so the check sees the finished file, and because close may be where
    // a failed write first shows.
    if (const std::error_code error = fd.close()) {
        return fail(Step::write, error);
    }
    if (options.beforeRename) {
        if (const std::error_code error = options.beforeRename(pending.path())) {
            return fail(Step::check, error);
        }
    }
    if (::rename(pending.path().c_str(), target.c_str()) != 0) {
        return fail(Step::rename, lastError());
    }
    // From here the temporary name is the target, so the guard must not unlink it.
    pending.placed();
    syncFolder(folder);
    return Outcome::success();
}

Result<void, AtomicReplaceError> replaceFileAtomically(const fs::path& target, mode_t mode,
                                                       std::string_view content,
                                                       const AtomicReplaceOptions& options) {
    return replaceFileAtomically(
        target, mode, [content](int fd) { return writeAll(fd, content); }, options);
}

}  // namespace lumenvale
