#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "Models/SettingsState.h"
#include "Runtime/DependencyValues.h"

namespace lumenvale {

// The settings page's preview of the lock screen: a strip as wide as its place and 100 points high that
// shows, bottom to top, the checkerboard, the background video or GIF at its opacity, the overlay colour at
// its opacity and the hint text. Changing the colour or an opacity updates it in place; switching the
// video or the hint, choosing another file or editing the hint builds the picture anew, so the video
// starts again.
class LockScreenPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 100;

    // The video plays on the clock of `dependencies`.
    explicit LockScreenPreview(std::shared_ptr<const DependencyValues> dependencies,
                               QWidget* parent = nullptr);

    void present(const SettingsState& settings);

    // "videoEnabled-path-showHint-customText": a change rebuilds the video layer.
    static QString identity(const SettingsState& settings);
    // The hint's lines in `width`: at most two, the second cut with an ellipsis when the text goes on.
    static QStringList hintLines(const QString& text, const QFont& font, qreal width);

    // The video or GIF shown now, none while the video is off or no file is stored.
    QWidget* videoLayer() const { return videoLayer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Overlay;

    void rebuildVideoLayer(const SettingsState& settings);

    std::shared_ptr<const DependencyValues> dependencies_;
    Overlay* overlay_;
    QWidget* videoLayer_ = nullptr;
    QString identity_ = QStringLiteral("\n");  // no identity yet: the first presentation builds
};

}  // namespace lumenvale
