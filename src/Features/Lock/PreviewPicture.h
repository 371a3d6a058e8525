#pragma once

#include <QRectF>
#include <QSizeF>

#include <filesystem>
#include <functional>
#include <memory>

class QPainter;

namespace lumenvale {

// The moving picture of a background file in a settings preview, painted by the view that shows it: a GIF
// as large as fits with its proportions kept, centred; a video looping, muted, filling its bounds with its
// proportions kept and the overflow cut off. It decodes only from `start` to `stop`, at the size its view
// gives, and calls `changed` when it has something new to paint. A file that cannot be shown paints
// nothing and logs nothing. Main thread only.
class PreviewPicture {
public:
    using Changed = std::function<void()>;

    // The GIF picture for a GIF (by its extension, in any case), the video picture otherwise. A video
    // takes its clock from the dependencies current now.
    static std::unique_ptr<PreviewPicture> make(const std::filesystem::path& path, Changed changed);
    static std::unique_ptr<PreviewPicture> gif(std::filesystem::path path, Changed changed);
    static std::unique_ptr<PreviewPicture> video(std::filesystem::path path, Changed changed);

    virtual ~PreviewPicture() = default;

    // Decodes for a view `size` large at `pixelRatio`; called again, it follows a new size.
    virtual void start(QSizeF size, qreal pixelRatio) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Paints the picture into `bounds` at `opacity`.
    virtual void paint(QPainter& painter, const QRectF& bounds, double opacity) = 0;
};

}  // namespace lumenvale
