#pragma once

#include <filesystem>

#include "Features/Lock/PreviewPictureView.h"

namespace lumenvale {

// A video playing in a loop, muted, filling the preview with its proportions kept. It decodes only while
// shown: hiding it (closing its window) stops the decoding.
class VideoPlayerPreview final : public PreviewPictureView {
    Q_OBJECT

public:
    explicit VideoPlayerPreview(std::filesystem::path path, QWidget* parent = nullptr);
};

}  // namespace lumenvale
