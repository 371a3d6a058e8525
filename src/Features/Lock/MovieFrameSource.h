#pragma once

#include <QMovie>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "Features/Lock/BackgroundSource.h"

namespace lumenvale {

// An animated GIF, decoded by QMovie at the size it is shown, so painting it scales nothing.
class MovieFrameSource final : public BackgroundSource {
public:
    MovieFrameSource(const std::filesystem::path& path, QSize pixels);

    QImage currentImage() const override;
    void setTargetSize(QSize pixels) override;
    ObserverToken observe(std::function<void()> changed) override;

    // The GIF's own picture size; empty when it cannot be read.
    QSize naturalSize() const { return naturalSize_; }

private:
    void notify();

    std::unique_ptr<QMovie> movie_;
    QSize naturalSize_;
    std::shared_ptr<std::vector<std::pair<std::uint64_t, std::function<void()>>>> observers_ =
        std::make_shared<std::vector<std::pair<std::uint64_t, std::function<void()>>>>();
    std::uint64_t nextObserver_ = 1;
};

}  // namespace lumenvale
