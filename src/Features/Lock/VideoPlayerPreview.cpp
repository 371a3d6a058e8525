/*
 * Hands the base preview view a video picture for the path, wired to the base's repaintOnChange().
 */
#include "Features/Lock/VideoPlayerPreview.h"

#include <utility>

namespace lumenvale {

VideoPlayerPreview::VideoPlayerPreview(std::filesystem::path path, QWidget* parent)
    : PreviewPictureView(parent) {
    setPicture(PreviewPicture::video(std::move(path), repaintOnChange()));
}

}  // namespace lumenvale
