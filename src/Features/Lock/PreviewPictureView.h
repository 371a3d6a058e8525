#pragma once

#include <QWidget>

#include <memory>

#include "Features/Lock/PreviewPicture.h"

namespace lumenvale {

// A view that shows a preview picture: it decodes while the view is shown, at the view's size, and stops
// when the view is hidden (its window closed).
class PreviewPictureView : public QWidget {
    Q_OBJECT

public:
    explicit PreviewPictureView(QWidget* parent = nullptr);
    ~PreviewPictureView() override;

    // The picture shown now; none while there is nothing to show.
    PreviewPicture* picture() const { return picture_.get(); }

protected:
    // The picture shown from now on, started at once while the view is shown; the one before goes.
    void setPicture(std::unique_ptr<PreviewPicture> picture);
    // Paints the picture into `bounds`, for a view that paints more than the picture alone.
    void paintPicture(QPainter& painter, const QRectF& bounds, double opacity);
    // What a picture calls to have this view paint what it has new.
    PreviewPicture::Changed repaintOnChange();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void start();

    std::unique_ptr<PreviewPicture> picture_;
};

}  // namespace lumenvale
