#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "App/SettingsScene.h"
#include "App/StillgateApp.h"
#include "App/UnlockSheetContent.h"
#include "App/X11DisplayProblem.h"
#include "BuildCommit.h"
#include "Features/Unlock/BiometricAvailability.h"
#include "Platform/QtMainExecutor.h"
#include "Services/FileLog.h"
#include "Services/LogFileWriter.h"

int main(int argc, char** argv) {
    // First of all: every line this start writes stands after the header that says what is running.
    lumenvale::LogFileWriter::logStartupHeader(LUMENVALE_BUILD_COMMIT);
    // Only X11 can hold the keyboard and mouse: the program runs on xcb whatever the session asks of Qt
    // programs (Wayland sessions set "wayland", or lists such as "wayland;xcb").
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (const auto problem = lumenvale::x11DisplayProblem()) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        lumenvale::fileLog(*problem, lumenvale::FileLogLevel::error);
        lumenvale::LogFileWriter::shared().flushAndWait();
        return 1;
    }
    int status = 0;
    {
        QApplication application(argc, argv);

        lumenvale::StillgateApp::Surfaces surfaces;
        surfaces.settingsWindow = &lumenvale::SettingsScene::make;
        surfaces.unlockSheet =
            lumenvale::makeUnlockSheetContent(std::make_shared<lumenvale::BiometricAvailability>(
                std::make_shared<lumenvale::QtMainExecutor>()));

        lumenvale::StillgateApp app(std::move(surfaces));
        status = app.run();
    }
    // Everything of ours is closed by now. A keyring or D-Bus call may still run on a worker whose result
    // nobody reads; the libraries' exit handlers would tear down what it is using, so leave without them.
    lumenvale::LogFileWriter::shared().flushAndWait();
    std::fflush(nullptr);
    std::_Exit(status);
}
