#pragma once

#include <filesystem>

#include "Features/Lock/PreviewPictureView.h"

namespace lumenvale {

// An animated GIF, as large as fits with its proportions kept, centred. It animates while shown.
class GIFPreviewView final : public PreviewPictureView {
    Q_OBJECT

public:
    explicit GIFPreviewView(std::filesystem::path path, QWidget* parent = nullptr);
};

}  // namespace lumenvale
