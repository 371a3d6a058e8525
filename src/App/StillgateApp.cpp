#include "App/StillgateApp.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "App/LiveDependencies.h"
#include "Platform/QtMainExecutor.h"
#include "Runtime/DependencyValues.h"
#include "Services/LogFileWriter.h"

namespace lumenvale {
namespace {

// Written by the signal handler, read by the event loop: the self-pipe keeps the handler async-signal-safe.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int signalNumber) {
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] auto written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

StillgateApp::StillgateApp() : executor_(std::make_shared<QtMainExecutor>()) {
    registerLiveDependencies(executor_);
    DependencyValues::setProcessDefault(std::make_shared<DependencyValues>(DependencyContext::live));
    installSignalHandlers();
}

StillgateApp::~StillgateApp() {
    signalNotifier_.reset();
    for (int& fd : signalPipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void StillgateApp::installSignalHandlers() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    signalNotifier_ = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, [] {
        char byte = 0;
        [[maybe_unused]] auto got = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

int StillgateApp::run() {
    const int status = QApplication::exec();
    LogFileWriter::shared().flushAndWait();
    return status;
}

}  // namespace lumenvale
