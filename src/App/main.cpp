#include <QApplication>

#include "App/StillgateApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    lumenvale::StillgateApp app;
    return app.run();
}
