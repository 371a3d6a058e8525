#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "App/SettingsScene.h"
#include "App/StillgateApp.h"
#include "Services/LogFileWriter.h"

int main(int argc, char** argv) {
    int status = 0;
    {
        QApplication application(argc, argv);

        // The parts that come with other work plug in here; until each does, the app does not offer it:
        //   surfaces.unlockSheet  = the factory of UnlockSheetView — the menu's Unlock item
        lumenvale::StillgateApp::Surfaces surfaces;
        surfaces.settingsWindow = &lumenvale::SettingsScene::make;

        lumenvale::StillgateApp app(std::move(surfaces));
        status = app.run();
    }
    // Everything of ours is closed by now. A keyring or D-Bus call may still run on a worker whose result
    // nobody reads; the libraries' exit handlers would tear down what it is using, so leave without them.
    lumenvale::LogFileWriter::shared().flushAndWait();
    std::fflush(nullptr);
    std::_Exit(status);
}
