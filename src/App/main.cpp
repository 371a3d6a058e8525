#include <QApplication>

#include "App/StillgateApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);

    // The parts that come with other work plug in here; until each does, the app does not offer it:
    //   surfaces.unlockSheet  = the factory of UnlockSheetView — the menu's Unlock item
    //   surfaces.openSettings = what opens the settings window — the menu's Settings item
    lumenvale::StillgateApp::Surfaces surfaces;

    lumenvale::StillgateApp app(std::move(surfaces));
    return app.run();
}
