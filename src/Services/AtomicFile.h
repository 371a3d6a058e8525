#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "Runtime/Result.h"

namespace lumenvale {

// Owns a file descriptor and closes it at the end of the scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    // Closes the held descriptor (if any) and holds `fd`.
    void reset(int fd = -1);
    // Closes now and answers close's own error, which is where some file systems report failed writes.
    std::error_code close();

private:
    int fd_ = -1;
};

// Writes all of `bytes`, going on after short writes and interruptions by signals.
[[nodiscard]] std::error_code writeAll(int fd, std::string_view bytes);

struct AtomicReplaceError {
    // Where the replacement stopped: making the temporary file; filling it (the writer, its mode, the sync,
    // the close); the check before the rename; or the rename over the target.
    enum class Step { create, write, check, rename };
    Step step = Step::create;
    std::error_code code;
    // The temporary file's name, for messages; it is already removed. Empty for `create`.
    std::filesystem::path temporary;

    bool operator==(const AtomicReplaceError&) const = default;
};

struct AtomicReplaceOptions {
    // The temporary file's name before its random suffix; empty means "." + the target's name + ".".
    std::string temporaryPrefix;
    // Called with the written, synced and closed temporary file just before the rename; an error stops
    // the replacement and leaves the target as it was.
    std::function<std::error_code(const std::filesystem::path& temporary)> beforeRename;
};

// Streams the new content into the descriptor it is given; an error stops the replacement.
using AtomicFileWriter = std::function<std::error_code(int fd)>;

// Replaces `target` so that it is always either what it was or the whole new file: the writer fills a new
// file beside it (close-on-exec, exactly `mode` whatever the umask), which is synced, renamed over the target
// and made durable with a sync of the folder. A symlink at `target` is replaced by the file, never followed.
// On any failure, exceptions from the writer included, the temporary file is removed and the target is left
// as it was. Blocking.
Result<void, AtomicReplaceError> replaceFileAtomically(const std::filesystem::path& target, mode_t mode,
                                                       const AtomicFileWriter& writer,
                                                       const AtomicReplaceOptions& options = {});
Result<void, AtomicReplaceError> replaceFileAtomically(const std::filesystem::path& target, mode_t mode,
                                                       std::string_view content,
                                                       const AtomicReplaceOptions& options = {});

}  // namespace lumenvale
