/*
 * Plays a GIF through a QMovie and tells every observer each time the movie moves to another
 * frame. Observers live in a shared list keyed by increasing ids. Each token keeps only a weak
 * pointer to that list, so cancelling a token after the source is gone does nothing.
 */
#include "Features/Lock/MovieFrameSource.h"

#include <QImageReader>

namespace lumenvale {

MovieFrameSource::MovieFrameSource(const std::filesystem::path& path, QSize pixels)
    : movie_(std::make_unique<QMovie>(QString::fromStdString(path.string()))) {
    naturalSize_ = QImageReader(QString::fromStdString(path.string())).size();
    // CacheNone keeps no decoded frames in the movie's cache.
    movie_->setCacheMode(QMovie::CacheNone);
    if (!pixels.isEmpty()) {
        movie_->setScaledSize(pixels);
    }
    // The movie is also the connection's context, so the connection ends when the movie, owned by
    // this object, is destroyed.
    QObject::connect(movie_.get(), &QMovie::frameChanged, movie_.get(), [this](int) { notify(); });
    movie_->start();
}

QImage MovieFrameSource::currentImage() const {
    return movie_->currentImage();
}

void MovieFrameSource::setTargetSize(QSize pixels) {
    // An empty size is ignored, and a size equal to the current one is not set again.
    if (pixels.isEmpty() || pixels == movie_->scaledSize()) {
        return;
    }
    movie_->setScaledSize(pixels);
}

ObserverToken MovieFrameSource::observe(std::function<void()> changed) {
    // Ids start at 1 and only grow, so a cancelled entry's id is never given to a later observer.
    const std::uint64_t id = nextObserver_++;
    observers_->emplace_back(id, std::move(changed));
    return ObserverToken([weak = std::weak_ptr(observers_), id] {
        if (auto observers = weak.lock()) {
            std::erase_if(*observers, [id](const auto& entry) { return entry.first == id; });
        }
    });
}

void MovieFrameSource::notify() {
    const auto observers = *observers_;  // a copy: observers may go while they are told
    for (const auto& [id, changed] : observers) {
        changed();
    }
}

}  // namespace lumenvale
