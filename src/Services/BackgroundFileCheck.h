#pragma once

#include <filesystem>
#include <optional>

namespace lumenvale {

// Whether the file is shown as an animated GIF: by its extension, in any case.
bool isGifPath(const std::filesystem::path& path);

// Whether a file the user chose can be the lock screen's background, asked before it replaces the current
// one: the open dialog's filter is only a hint, and a name says nothing of what a file holds. A GIF (by its
// name, which is how the players choose) must open as a GIF, anything else as a video, and either must
// give at least one picture. Blocking: it reads the file.
struct BackgroundFileCheck {
    enum class Problem {
        notAVideo,  // no video or GIF could be opened in it
        noPicture,  // it opens, but no picture decodes: damaged or cut short
    };

    // None when the file can be shown.
    static std::optional<Problem> of(const std::filesystem::path& path);
};

}  // namespace lumenvale
