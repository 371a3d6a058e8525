/*
 * Answers file dialogs from the fake's scripted paths and records each dialog shown, with an empty
 * answer standing for a cancelled dialog.
 */
#include "Clients/Fakes/FakeFilePanel.h"

namespace lumenvale {

namespace {
using Answer = std::optional<std::filesystem::path>;

Task<Answer> openMovieFile(std::shared_ptr<FakeFilePanel> self, std::string message, std::string buttonText) {
    // The request is logged before answering, so a test can check the message and button text even
    // for a cancelled dialog.
    self->openRequests.push_back({std::move(message), std::move(buttonText)});
    co_return self->movieAnswer;
}

Task<Answer> saveZipFile(std::shared_ptr<FakeFilePanel> self, std::string suggestedName) {
    self->saveSuggestions.push_back(std::move(suggestedName));
    co_return self->saveAnswer;
}
}  // namespace

// Each closure keeps the fake alive through its own shared_ptr.
FilePanelClient FakeFilePanel::client() {
    auto self = shared_from_this();
    FilePanelClient client;
    client.openMovieFile = [self](std::string message, std::string buttonText) {
        return openMovieFile(self, std::move(message), std::move(buttonText));
    };
    client.saveZipFile = [self](std::string suggestedName) {
        return saveZipFile(self, std::move(suggestedName));
    };
    return client;
}

}  // namespace lumenvale
