#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>

#include "Runtime/ObserverToken.h"

namespace lumenvale {

class MovieFrameSource;

// An animated GIF, as large as fits with its proportions kept, centred. It animates while shown.
class GIFPreviewView final : public QWidget {
    Q_OBJECT

public:
    explicit GIFPreviewView(std::filesystem::path path, QWidget* parent = nullptr);
    ~GIFPreviewView() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF pictureRect() const;
    void applySize();

    std::filesystem::path path_;
    std::shared_ptr<MovieFrameSource> source_;
    ObserverToken observation_;
};

}  // namespace lumenvale
