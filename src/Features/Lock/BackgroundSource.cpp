/*
 * Reports a source's picture size and shares sources between views by key. A registry of weak
 * pointers makes views asking with the same key get one source for as long as any of them holds
 * it.
 */
#include "Features/Lock/BackgroundSource.h"

#include <map>

namespace lumenvale {

QSize BackgroundSource::pictureSize() const {
    // A frame takes precedence over an image; with neither, the null image gives an empty size.
    if (const VideoFramePtr frame = currentFrame()) {
        return {frame->size().width, frame->size().height};
    }
    return currentImage().size();
}

std::shared_ptr<BackgroundSource> sharedSource(
    const SharedSourceKey& key, const std::function<std::shared_ptr<BackgroundSource>()>& make) {
    // Held weakly: the source ends with the last view that shows it.
    static std::map<SharedSourceKey, std::weak_ptr<BackgroundSource>> shown;
    // Dead entries are dropped on every call, which keeps the map from growing with sources that
    // have ended.
    std::erase_if(shown, [](const auto& entry) { return entry.second.expired(); });
    if (auto found = shown.find(key); found != shown.end()) {
        if (auto source = found->second.lock()) {
            return source;
        }
    }
    auto source = make();
    // A null result is returned but not remembered, so the next call with that key tries make
    // again.
    if (source) {
        shown[key] = source;
    }
    return source;
}

}  // namespace lumenvale
