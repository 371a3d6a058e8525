#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Runtime/Task.h"

namespace lumenvale {

// The file dialogs the root feature shows. Each answers the chosen path, or none when the user cancels.
// The live value comes from the UI layer.
struct FilePanelClient {
    // Open dialog for one movie, MPEG-4 movie or GIF file (no folders), with its message and the text of
    // its accept button.
    std::function<Task<std::optional<std::filesystem::path>>(std::string message, std::string buttonText)>
        openMovieFile;
    // Save dialog for a zip archive, its name field preset to `suggestedName`.
    std::function<Task<std::optional<std::filesystem::path>>(std::string suggestedName)> saveZipFile;

    static FilePanelClient testValue();
};

struct FilePanelClientKey {
    using Value = FilePanelClient;
    static Value testValue() { return FilePanelClient::testValue(); }
    static const char* name() { return "filePanelClient"; }
};

}  // namespace lumenvale
