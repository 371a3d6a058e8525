#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>

#include "Features/Lock/BackgroundPainter.h"
#include "Runtime/ObserverToken.h"
#include "Services/VideoPlayback/VideoPlayback.h"

namespace lumenvale {

class VideoFrameSource;

// A video playing in a loop, muted, filling the preview with its proportions kept. It decodes only while
// shown: hiding it (closing its window) stops the decoding.
class VideoPlayerPreview final : public QWidget {
    Q_OBJECT

public:
    explicit VideoPlayerPreview(std::filesystem::path path, QWidget* parent = nullptr);
    ~VideoPlayerPreview() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void start();
    QSize pixelSize() const;

    std::filesystem::path path_;
    VideoPlayback::Environment environment_;
    std::shared_ptr<VideoFrameSource> source_;
    ObserverToken observation_;
    BackgroundPainter painter_;
};

}  // namespace lumenvale
