/*
 * Copies by handing the generic replace-by-rename routine a writer that streams the source in
 * chunks and a check that reopens the written file. The replace routine reports only its own step,
 * so the writer records source read errors aside. The result then maps check, read and write
 * failures to the three copy stages.
 */
#include "Services/AtomicFileCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Services/AtomicFile.h"

namespace lumenvale {
namespace fs = std::filesystem;

namespace {

// One MiB per read; the buffer is allocated once per copy, inside the writer.
constexpr std::size_t kChunkSize = 1 << 20;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

FileCopyError copyError(FileCopyError::Stage stage, std::error_code code) {
    return FileCopyError{stage, code};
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

    // Set when the source, not the new file, failed.
    std::error_code readError;
    const auto streamSource = [&input, &readError](int output) -> std::error_code {
        std::vector<char> buffer(kChunkSize);
        while (true) {
            const ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                readError = lastError();
                return readError;
            }
            // A read of zero bytes is the end of the source, which ends the writer without error.
            if (count == 0) {
                return {};
            }
            if (const std::error_code error =
                    writeAll(output, std::string_view(buffer.data(), static_cast<std::size_t>(count)))) {
                return error;
            }
        }
    };
    AtomicReplaceOptions options;
    // Reopening the written file shows that the copy is readable at its final permissions before
    // it replaces the destination.
    options.beforeRename = [](const fs::path& temporary) -> std::error_code {
        const UniqueFd check(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
        return check.valid() ? std::error_code() : lastError();
    };

    const auto replaced = replaceFileAtomically(destination, 0600, streamSource, options);
    if (replaced) {
        return Outcome::success();
    }
    const AtomicReplaceError& error = replaced.error();
    // The check is tested first. A writer error with readError set came from the source; any other
    // came from the new file or the replace steps.
    if (error.step == AtomicReplaceError::Step::check) {
        return Outcome::failure(copyError(Stage::verify, error.code));
    }
    if (readError) {
        return Outcome::failure(copyError(Stage::read, readError));
    }
    return Outcome::failure(copyError(Stage::write, error.code));
}

}  // namespace lumenvale
