#pragma once

#include <QWidget>

#include <filesystem>

namespace lumenvale {

// The settings window's preview of the chosen background: the GIF preview for a GIF (by its extension,
// in any case), the video preview otherwise. No file checks and no logging: a file that cannot be shown
// leaves the preview empty.
class VideoPreviewView final : public QWidget {
    Q_OBJECT

public:
    explicit VideoPreviewView(const std::filesystem::path& path, QWidget* parent = nullptr);

    // The preview shown inside: a GIFPreviewView or a VideoPlayerPreview.
    QWidget* content() const { return content_; }

private:
    QWidget* content_ = nullptr;
};

}  // namespace lumenvale
