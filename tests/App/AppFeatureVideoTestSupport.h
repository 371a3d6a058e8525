#pragma once

// What the start-up, permission, video and log tests add to the root's test store: a data folder of their
// own, the reverser, the file dialogs and the session help, each faked; and a call log shared by wrapped
// clients, to check the order of calls across services.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "App/AppFeatureTestSupport.h"
#include "Clients/AppPaths.h"
#include "Clients/Fakes/FakeFilePanel.h"
#include "Clients/Fakes/FakeSystemSettings.h"
#include "Clients/Fakes/FakeVideoReverser.h"
#include "support/TestFiles.h"

namespace lumenvale::testing {

// The extra fakes, over a scratch folder that stands for the user's home.
struct MediaFakes {
    ScratchFolder home;
    AppPaths paths{home.path() / "data" / "Lumenvale"};
    std::shared_ptr<FakeVideoReverser> reverser = FakeVideoReverser::make(paths.videoCacheFolder());
    std::shared_ptr<FakeFilePanel> filePanel = FakeFilePanel::make();
    std::shared_ptr<FakeSystemSettings> systemSettings = FakeSystemSettings::make();

    MediaFakes() { std::filesystem::create_directories(*paths.dataFolder); }

    const std::filesystem::path& dataFolder() const { return *paths.dataFolder; }

    void install(DependencyValues& d) const {
        d.set<AppPathsKey>(paths);
        d.set<VideoReverserClientKey>(reverser->client());
        d.set<FilePanelClientKey>(filePanel->client());
        d.set<SystemSettingsClientKey>(systemSettings->client());
    }
};

// The media fakes outlive the store: they are declared first.
struct MediaTestStore {
    std::shared_ptr<MediaFakes> media = std::make_shared<MediaFakes>();
    AppTestStore app;

    TestStore<AppFeature>* operator->() const { return app.store.get(); }
    AppFeatureFakes& fakes() { return app.fakes; }
};

struct MediaTestStoreOptions {
    // Runs before the state is made: files to create, stored settings, answers of the fakes.
    std::function<void(MediaFakes&, AppFeatureFakes&)> fakes;
    // Adjusts the state made by State::initial() before the store takes it.
    std::function<void(AppFeature::State&)> state;
    // Further dependencies, applied after every fake (to wrap a fake's client, for instance).
    std::function<void(DependencyValues&)> dependencies;
};

inline MediaTestStore makeMediaTestStore(MediaTestStoreOptions options = {},
                                         SourceLocation where = SourceLocation::current()) {
    MediaTestStore made;
    AppTestStoreOptions app;
    app.fakes = [media = made.media, prepare = options.fakes](AppFeatureFakes& fakes) {
        if (prepare) {
            prepare(*media, fakes);
        }
    };
    app.state = options.state;
    app.dependencies = [media = made.media, extra = options.dependencies](DependencyValues& d) {
        media->install(d);
        if (extra) {
            extra(d);
        }
    };
    made.app = makeAppTestStore(std::move(app), where);
    return made;
}

// Names of client calls in the order they were made, across every wrapped client.
class CallLog {
public:
    template <class R, class... Args>
    std::function<R(Args...)> wrap(std::string name, std::function<R(Args...)> operation) const {
        return [calls = calls_, name = std::move(name), operation = std::move(operation)](Args... args) -> R {
            calls->push_back(name);
            return operation(std::forward<Args>(args)...);
        };
    }

    void mark(std::string note) { calls_->push_back(std::move(note)); }
    const std::vector<std::string>& calls() const { return *calls_; }

private:
    std::shared_ptr<std::vector<std::string>> calls_ = std::make_shared<std::vector<std::string>>();
};

// The names in `folder`, for checking that nothing (a half-written copy) was left behind.
inline std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The settings record as it stands in the user defaults.
inline std::optional<SettingsState> storedSettings(const AppFeatureFakes& fakes) {
    auto stored = fakes.defaults->get(defaultsKey::settings);
    return stored ? SettingsState::decode(*stored) : std::nullopt;
}

}  // namespace lumenvale::testing
