/*
 * Chooses the preview widget for a background file by its path alone, then fills this widget with
 * it edge to edge through a vertical layout with no margins.
 */
#include "Features/Lock/VideoPreviewView.h"

#include <QVBoxLayout>

#include "Features/Lock/BackgroundPainting.h"
#include "Features/Lock/GIFPreviewView.h"
#include "Features/Lock/VideoPlayerPreview.h"

namespace lumenvale {

VideoPreviewView::VideoPreviewView(const std::filesystem::path& path, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Any path isGifPath rejects, including unknown extensions, gets the video preview.
    if (isGifPath(path)) {
        content_ = new GIFPreviewView(path, this);
    } else {
        content_ = new VideoPlayerPreview(path, this);
    }
    layout->addWidget(content_);
}

}  // namespace lumenvale
