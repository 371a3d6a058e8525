#include <QApplication>

#include "App/SettingsScene.h"
#include "App/StillgateApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);

    // The parts that come with other work plug in here; until each does, the app does not offer it:
    //   surfaces.unlockSheet  = the factory of UnlockSheetView — the menu's Unlock item
    lumenvale::StillgateApp::Surfaces surfaces;
    surfaces.settingsWindow = &lumenvale::SettingsScene::make;

    lumenvale::StillgateApp app(std::move(surfaces));
    return app.run();
}
