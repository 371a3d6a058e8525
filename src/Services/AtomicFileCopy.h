#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "Runtime/Result.h"

namespace lumenvale {

struct FileCopyError {
    // Where the copy stopped: reading the source, writing the new file, or reading the new file back.
    enum class Stage { read, write, verify };
    Stage stage = Stage::read;
    std::error_code code;

    std::string description() const;
    bool operator==(const FileCopyError&) const = default;
};

// Copies `source` to `destination` so that `destination` is always either what it was or a whole copy:
// the data goes in chunks into a new file beside it (mode 0600), which is renamed over it once written,
// synced and readable. On failure the new file is removed and `destination` is left as it was. Blocking:
// call it off the main thread.
Result<void, FileCopyError> copyFileAtomically(const std::filesystem::path& source,
                                               const std::filesystem::path& destination);

}  // namespace lumenvale
