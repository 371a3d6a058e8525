/*
 * Builds the non-modal help message box from localized strings, and through present() keeps at
 * most one of them on screen per process.
 */
#include "App/X11SessionHelp.h"

#include <QPointer>

#include "App/SymbolIcons.h"
#include "Components/ToQString.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

X11SessionHelp::X11SessionHelp() {
    setObjectName(QStringLiteral("x11SessionHelp"));
    setWindowTitle(QStringLiteral("Lumenvale"));
    setWindowIcon(applicationIcon());
    // Closing the help must not quit the application when it is the last window shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    setModal(false);
    setIcon(QMessageBox::Information);
    setText(toQString(localized("permission.x11Help.title")));
    setInformativeText(toQString(localized("permission.x11Help.message")));
    setDefaultButton(addButton(toQString(localized("alert.quit_locked.ok")), QMessageBox::AcceptRole));
}

void X11SessionHelp::present() {
    // QPointer clears itself when the box is destroyed, so shown is either null or a live box; a
    // hidden box is deleted below before a new one is made.
    static QPointer<X11SessionHelp> shown;
    // A window closed earlier is made again, in the language chosen since.
    if (!shown || !shown->isVisible()) {
        delete shown.data();
        shown = new X11SessionHelp();
        shown->show();
    }
    shown->raise();
    shown->activateWindow();
}

}  // namespace lumenvale
