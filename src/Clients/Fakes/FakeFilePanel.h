#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Clients/FilePanelClient.h"

namespace lumenvale {

// File dialogs with scripted answers, for feature tests: each dialog answers its path, none playing a
// cancelled dialog.
class FakeFilePanel : public std::enable_shared_from_this<FakeFilePanel> {
public:
    struct OpenRequest {
        std::string message;
        std::string buttonText;
        bool operator==(const OpenRequest&) const = default;
    };

    static std::shared_ptr<FakeFilePanel> make() { return std::make_shared<FakeFilePanel>(); }

    FilePanelClient client();

    std::optional<std::filesystem::path> movieAnswer;
    std::optional<std::filesystem::path> saveAnswer;

    std::vector<OpenRequest> openRequests;     // one per open dialog shown
    std::vector<std::string> saveSuggestions;  // the preset name of each save dialog shown
};

}  // namespace lumenvale
