#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <string>

#include "Runtime/ObserverToken.h"
#include "Services/VideoPlayback/VideoFrame.h"

namespace lumenvale {

// What a background view paints: the picture of a video or a GIF at the size the view needs. Several
// views may show one source (each its slice of a picture spread over all screens). Main thread only.
class BackgroundSource {
public:
    virtual ~BackgroundSource() = default;

    // The picture to paint now: a video frame, or for a GIF an image; neither before the first one.
    virtual VideoFramePtr currentFrame() const { return nullptr; }
    virtual QImage currentImage() const { return {}; }
    // Its size in its own pixels; empty before the first one.
    QSize pictureSize() const;
    // The size, in device pixels, the pictures should have from now on.
    virtual void setTargetSize(QSize pixels) = 0;
    // Told whenever the picture changes.
    virtual ObserverToken observe(std::function<void()> changed) = 0;
};

// What identifies a source that several views share: the file (its path and its identity, FileIdentity),
// how it loops, and the picture's size.
struct SharedSourceKey {
    std::string path;
    std::string file;
    int loopType = 0;
    int width = 0;
    int height = 0;

    auto operator<=>(const SharedSourceKey&) const = default;
};

// The source the views with `key` are showing, or a new one made by `make` when none shows it any more.
std::shared_ptr<BackgroundSource> sharedSource(
    const SharedSourceKey& key, const std::function<std::shared_ptr<BackgroundSource>()>& make);

}  // namespace lumenvale
