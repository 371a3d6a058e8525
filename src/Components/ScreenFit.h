#pragma once

#include <QObject>
#include <QPointer>

class QScreen;
class QWidget;

namespace lumenvale {

// Keeps a top-level window within the room its screen gives it: `width` wide and at least `minimumHeight`
// high, but never taller than the screen's available height less the window's frame. On a screen with less
// room than the minimum (a laptop panel at 200 % scale, say) that room is both its minimum and its maximum,
// and what the window shows has to scroll. It follows the window to another screen, and a screen whose
// work area changes.
class ScreenFit : public QObject {
    Q_OBJECT

public:
    // The fit of `window`, made on first use and kept with it; a second call sets new limits.
    static ScreenFit* install(QWidget* window, int width, int minimumHeight);

    // The height the window may have at most on its screen now.
    int roomOnScreen() const;
    // The window's height for `wanted`: `wanted`, unless the screen has less room.
    int fittedHeight(int wanted) const { return wanted < roomOnScreen() ? wanted : roomOnScreen(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ScreenFit(QWidget* window);
    void apply();
    void follow(QScreen* screen);

    QWidget* window_;
    int width_ = 0;
    int minimumHeight_ = 0;
    QPointer<QScreen> followed_;
};

}  // namespace lumenvale
