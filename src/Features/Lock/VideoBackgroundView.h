#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Features/Lock/BackgroundPainter.h"
#include "Features/Lock/ScreenSpanInfo.h"
#include "Models/VideoLoopType.h"
#include "Runtime/ObserverToken.h"
#include "Services/VideoPlayback/VideoPlayback.h"

namespace lumenvale {

class BackgroundSource;

// The moving background of an overlay window: the chosen video, muted and looping for ever (plainly or
// back and forth), or the chosen GIF, under the overlay's colour. A video fills the view keeping its
// proportions, cropped evenly; a GIF is stretched to it. With span information the picture covers the
// bounding box of all screens and the view shows its own screen's part of it. Views that show the same
// picture at the same size share one decoder (all views of a span, screens of one size), so they never
// drift apart. Decoding starts when the view is first shown.
//
// A missing or unreadable file is logged and leaves the view empty (transparent). The view paints with
// the opacity it is given, over whatever lies beneath it.
class VideoBackgroundView final : public QWidget {
    Q_OBJECT

public:
    VideoBackgroundView(std::filesystem::path path, VideoLoopType loopType,
                        std::optional<ScreenSpanInfo> spanInfo = std::nullopt, QWidget* parent = nullptr);
    ~VideoBackgroundView() override;

    // The live video opacity, 0 to 1.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

    // Whether the file is being shown (false after a failed file check).
    bool hasSource() const { return showsFile_; }
    // The shared video playback, when a video is shown; for tests.
    const VideoPlayback* playback() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool checkFile() const;
    void attachSource();
    QSize pixelSize(QSizeF logical) const;
    QSize pictureSize() const;
    void sourceChanged();

    std::filesystem::path path_;
    // The file at the path when the view was made: a view made after a new background replaced the old one
    // under its name never shares the old one's decoder.
    std::string fileIdentity_;
    VideoLoopType loopType_;
    std::optional<ScreenSpanInfo> spanInfo_;
    bool isGif_ = false;
    bool showsFile_ = false;
    double opacity_ = 1.0;
    VideoPlayback::Environment environment_;
    std::shared_ptr<BackgroundSource> source_;
    QSize attachedSize_;
    BackgroundPainter painter_;
    ObserverToken sourceObservation_;
};

}  // namespace lumenvale
