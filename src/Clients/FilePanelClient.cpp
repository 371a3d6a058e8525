/*
 * Supplies the test value of FilePanelClient: each dialog reports itself as unimplemented and
 * answers none, as a cancelled dialog would, so a test that did not override it is flagged while
 * the feature still goes on.
 */
#include "Clients/FilePanelClient.h"

#include "Clients/Unimplemented.h"

namespace lumenvale {

FilePanelClient FilePanelClient::testValue() {
    FilePanelClient client;
    client.openMovieFile = [](std::string, std::string) -> Task<std::optional<std::filesystem::path>> {
        reportUnimplemented("FilePanelClient.openMovieFile");
        co_return std::nullopt;
    };
    client.saveZipFile = [](std::string suggestedName) -> Task<std::optional<std::filesystem::path>> {
        reportUnimplemented("FilePanelClient.saveZipFile", suggestedName);
        co_return std::nullopt;
    };
    return client;
}

}  // namespace lumenvale
