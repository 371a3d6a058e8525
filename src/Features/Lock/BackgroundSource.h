#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <string>

#include "Runtime/ObserverToken.h"

namespace lumenvale {

// What a background view paints: the picture of a video or a GIF at the size the view needs. Several
// views may show one source (each its slice of a picture spread over all screens). Main thread only.
class BackgroundSource {
public:
    virtual ~BackgroundSource() = default;

    // The picture to paint now; a null image before the first one.
    virtual QImage currentImage() const = 0;
    // The size, in device pixels, the pictures should have from now on.
    virtual void setTargetSize(QSize pixels) = 0;
    // Told whenever the picture changes.
    virtual ObserverToken observe(std::function<void()> changed) = 0;
};

// What identifies a source that several views share: the file, how it loops, and the picture's size.
struct SharedSourceKey {
    std::string path;
    int loopType = 0;
    int width = 0;
    int height = 0;

    auto operator<=>(const SharedSourceKey&) const = default;
};

// The source the views with `key` are showing, or a new one made by `make` when none shows it any more.
std::shared_ptr<BackgroundSource> sharedSource(
    const SharedSourceKey& key, const std::function<std::shared_ptr<BackgroundSource>()>& make);

}  // namespace lumenvale
