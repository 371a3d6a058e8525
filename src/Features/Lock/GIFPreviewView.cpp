/*
 * Gives the base view a GIF picture built from the path and repaintOnChange()'s result.
 */
#include "Features/Lock/GIFPreviewView.h"

#include <utility>

namespace lumenvale {

GIFPreviewView::GIFPreviewView(std::filesystem::path path, QWidget* parent) : PreviewPictureView(parent) {
    setPicture(PreviewPicture::gif(std::move(path), repaintOnChange()));
}

}  // namespace lumenvale
