#include "App/UnlockSheet.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "App/SymbolIcons.h"
#include "Features/Lock/LockOverlayWindow.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

UnlockSheet::UnlockSheet(std::unique_ptr<QWidget> content)
    // The sheet is only shown while the screen is locked: it stands above the overlays, out of the window
    // manager's hands (which would stack its frame under them), and offers no close button.
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("unlockSheet"));
    setWindowTitle(QString::fromStdString(localized("menu.unlock")));
    setWindowIcon(applicationIcon());
    setAttribute(Qt::WA_QuitOnClose, false);
    keepAboveOverlays(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (content) {
        content_ = content.release();
        content_->setParent(this);
        layout->addWidget(content_);
    }
}

void UnlockSheet::dismissQuietly() {
    quiet_ = true;
    close();
}

void UnlockSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreOnPrimaryScreen();
}

void UnlockSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // The overlay under the sheet takes the keys again, without the user having to click it first.
    if (!event->spontaneous()) {
        returnFocusToOverlays();
    }
}

void UnlockSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    centreOnPrimaryScreen();
}

void UnlockSheet::centreOnPrimaryScreen() {
    // Over the primary overlay's centre, where its unlock panel would be.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->geometry().center());
        if (frame.topLeft() != pos()) {
            move(frame.topLeft());
        }
    }
}

void UnlockSheet::done(int result) {
    const bool byUser = !quiet_ && isVisible();
    QDialog::done(result);
    if (byUser) {
        emit closedByUser();
    }
}

}  // namespace lumenvale
