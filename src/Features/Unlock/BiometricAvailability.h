#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Clients/LocalAuthClient.h"
#include "Runtime/MainExecutor.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Spawn.h"

namespace lumenvale {

// Whether a fingerprint reader can be asked now, and of which kind. The reader service can take seconds
// to answer, so the question runs off the main thread and the answer is kept until the next one: views
// read it without ever waiting. Main thread only.
class BiometricAvailability {
public:
    struct Status {
        bool available = false;
        LocalAuthClient::BiometryType type = LocalAuthClient::BiometryType::none;
        bool operator==(const Status&) const = default;
    };

    // Without a client, each question asks the one of the dependencies current at that moment.
    explicit BiometricAvailability(std::shared_ptr<MainExecutor> executor,
                                   std::optional<LocalAuthClient> client = std::nullopt);
    BiometricAvailability(const BiometricAvailability&) = delete;
    BiometricAvailability& operator=(const BiometricAvailability&) = delete;

    // The last answer; none before the first.
    const std::optional<Status>& current() const { return current_; }

    // Asks again, unless a question is already out; observers hear of the answer.
    void refresh();

    ObserverToken observe(std::function<void()> observer);

private:
    std::shared_ptr<MainExecutor> executor_;
    std::optional<LocalAuthClient> client_;
    std::optional<Status> current_;
    TaskHandle question_;
    std::map<std::uint64_t, std::function<void()>> observers_;
    std::uint64_t nextObserver_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenvale
