#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>

#include "Features/Lock/PreviewPictureView.h"
#include "Models/SettingsState.h"
#include "Runtime/DependencyValues.h"

namespace lumenvale {

// The settings page's preview of the lock screen: a strip as wide as its place and 100 points high that
// paints, bottom to top, the checkerboard, the background video or GIF at its opacity, the overlay colour
// at its opacity and the hint text, all clipped to one rounded rectangle. Changing the colour or an
// opacity repaints it in place; switching the video or the hint, choosing another file (also one copied
// under the old one's name) or editing the hint builds the picture anew, so the video starts again from
// its beginning.
class LockScreenPreview : public PreviewPictureView {
    Q_OBJECT

public:
    static constexpr int kHeight = 100;

    // The video plays on the clock of `dependencies`.
    explicit LockScreenPreview(std::shared_ptr<const DependencyValues> dependencies,
                               QWidget* parent = nullptr);

    void present(const SettingsState& settings);

    // "videoEnabled-path-file-showHint-customText", the file being the identity of the file at the path
    // (device, inode, size, modification time): a change builds the picture anew.
    static QString identity(const SettingsState& settings);

signals:
    // A new picture of the background file started, from its beginning.
    void pictureRestarted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const DependencyValues> dependencies_;
    QString identity_ = QStringLiteral("\n");  // no identity yet: the first presentation builds
    double videoOpacity_ = 1;
    QColor color_;
    QString hint_;
};

}  // namespace lumenvale
