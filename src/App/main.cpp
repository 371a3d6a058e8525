#include <QApplication>

#include <memory>

#include "App/StillgateApp.h"
#include "App/UnlockSheetContent.h"
#include "Features/Unlock/BiometricAvailability.h"
#include "Platform/QtMainExecutor.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);

    // The parts that come with other work plug in here; until each does, the app does not offer it:
    //   surfaces.openSettings = what opens the settings window — the menu's Settings item
    lumenvale::StillgateApp::Surfaces surfaces;
    surfaces.unlockSheet = lumenvale::makeUnlockSheetContent(
        std::make_shared<lumenvale::BiometricAvailability>(std::make_shared<lumenvale::QtMainExecutor>()));

    lumenvale::StillgateApp app(std::move(surfaces));
    return app.run();
}
