#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/AsyncStream.h"
#include "Runtime/ObserverToken.h"

namespace lumenvale {

// In-process notifications by name, posted and delivered on the main thread. Never bridged to any bus:
// a name such as "com.lumenvale.unlockVerified" must not be something another process can post.
class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    static std::shared_ptr<NotificationCenter> make() { return std::make_shared<NotificationCenter>(); }

    // Observers run synchronously inside `post`, in the order they were added.
    ObserverToken addObserver(const std::string& name, std::function<void()> observer);
    void post(const std::string& name);

    // The posts of `name` as a stream; the observer goes away with the stream.
    AsyncStream<Unit> notifications(const std::string& name);

    std::size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<std::function<void()>> observer;
    };
    std::map<std::string, std::vector<Entry>> observers_;
    std::uint64_t nextId_ = 1;
};

}  // namespace lumenvale
