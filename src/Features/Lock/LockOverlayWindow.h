#pragma once

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QScreen;

namespace lumenvale {

// The borderless window that covers one screen while locked: frameless, outside the window manager's
// control (override-redirect on X11), above other windows, exactly the screen's geometry, its background
// clear so that the view decides what shows. It may take the keyboard focus.
class LockOverlayWindow : public QWidget {
public:
    explicit LockOverlayWindow(QScreen* targetScreen);
    ~LockOverlayWindow() override;

    QScreen* targetScreen() const { return targetScreen_; }
    // What the window shows until it has a view: the X server fills it so from the moment it maps, and so
    // does its own painting, which would otherwise put a cleared (black) buffer over that fill.
    void setFill(const QColor& color);
    // Takes the view and fills the window with it.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }
    // The view is dropped before the window is hidden and closed.
    void close();

    // Shown above everything without taking the focus.
    void orderFrontRegardless();
    // Shown above everything and given the keyboard focus.
    void makeKeyAndOrderFront();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // Keys typed before the window has its view wait for it: they bring the card up and go into its entry,
    // as they would have a moment later.
    void holdKey(const QKeyEvent& event);
    void replayHeldKeys();

    QPointer<QScreen> targetScreen_;
    QColor fill_;
    std::vector<std::unique_ptr<QKeyEvent>> heldKeys_;
    QWidget* content_ = nullptr;
    bool closing_ = false;
};

// Marks one of our own windows (the unlock sheet) as belonging above the overlay windows while it is shown:
// raising an overlay raises it again, and the overlay's focus self-heal gives it the keyboard instead.
void keepAboveOverlays(QWidget* window);
// The shown window so marked, if any.
QWidget* shownWindowAboveOverlays();
// Gives the keyboard back to the overlay window on the primary screen, when overlays are shown: a window
// above them has gone.
void returnFocusToOverlays();
// Makes a window of the lock the active one, in Qt and on the X server, whoever took the focus meanwhile.
void activateLockWindow(QWidget* window);

}  // namespace lumenvale
