#include "App/StillgateApp.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#include "App/LiveDependencies.h"
#include "App/LiveDiskImageInstall.h"
#include "App/MenuBarContentView.h"
#include "App/MenuBarExtra.h"
#include "App/MenuBarIconView.h"
#include "App/SettingsScene.h"
#include "App/SymbolIcons.h"
#include "Features/Lock/LockOverlayManager.h"
#include "Platform/QtMainExecutor.h"
#include "Platform/SingleInstance/SingleInstance.h"
#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"
#include "Services/FFmpegHandles.h"
#include "Services/FileLog.h"
#include "Services/LogFileWriter.h"

namespace lumenvale {
namespace {

// Written by the signal handler, read by the event loop: the self-pipe keeps the handler async-signal-safe.
int signalPipe[2] = {-1, -1};

// The signals that end us: the session's at logout and shutdown, Ctrl+C, and a closed terminal.
constexpr std::array<std::pair<int, const char*>, 3> kTerminationSignals{{
    {SIGTERM, "SIGTERM"},
    {SIGINT, "SIGINT"},
    {SIGHUP, "SIGHUP"},
}};

// The session waits this long before it kills us anyway; the clean-up takes a second or two.
constexpr int kTerminationPatienceMs = 5000;

void onTerminationSignal(int signalNumber) {
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] auto written = ::write(signalPipe[0], &byte, 1);
    errno = saved;
}

const char* signalName(int number) {
    for (const auto& [signal, name] : kTerminationSignals) {
        if (signal == number) {
            return name;
        }
    }
    return "a signal";
}

}  // namespace

StillgateApp::StillgateApp(Surfaces surfaces) : executor_(std::make_shared<QtMainExecutor>()) {
    registerLiveDependencies(executor_);
    DependencyValues::setProcessDefault(std::make_shared<DependencyValues>(DependencyContext::live));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumenvale"));
    QApplication::setDesktopFileName(QStringLiteral("lumenvale"));
    QApplication::setWindowIcon(applicationIcon());
    // A tray app: closing its last window (an alert, the unlock sheet) must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    installSignalHandlers();

    store_ = std::make_unique<Store<AppFeature>>(AppFeature::State::initial(), AppFeature{}, executor_);
    terminationObserver_ =
        store_->observe([](const AppFeature::State& before, const AppFeature::State& after) {
            if (after.isReadyToQuit && !before.isReadyToQuit) {
                // Not quit(): that asks every window to close, and the lock screen's windows refuse.
                QCoreApplication::exit(0);
            }
        });

    LiveInstallFileSystem files;
    if (isRunningFromDiskImage(files)) {
        // The flow ends the process; the single-instance check does not run in this start, and the flow
        // counts a running instance as a reason to update.
        QTimer::singleShot(0, [this] { startInstallFlow(); });
        return;
    }

    instance_ = std::make_unique<SingleInstance>(SingleInstance::forCurrentUser());
    switch (instance_->acquire()) {
        case SingleInstance::Claim::acquired:
            startMenuBar(std::move(surfaces));
            return;
        case SingleInstance::Claim::heldByAnother:
            fileLog("Another instance of Lumenvale is already running. Quitting duplicate.",
                    FileLogLevel::warning);
            instance_->askRunningInstanceToComeForward();
            exitStatus_ = 0;
            return;
        case SingleInstance::Claim::failed:
            // Nothing runs: whoever started us must learn why, whether they read the terminal or the log.
            const std::string line = "Lumenvale cannot start: " + instance_->failure();
            std::fprintf(stderr, "%s\n", line.c_str());
            fileLog(line, FileLogLevel::error);
            exitStatus_ = 1;
            return;
    }
}

StillgateApp::~StillgateApp() {
    extra_.reset();
    icon_.reset();
    content_.reset();
    settings_.reset();
    instance_.reset();
    terminationObserver_.cancel();
    store_.reset();
    signalNotifier_.reset();
    for (int& fd : signalPipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void StillgateApp::startMenuBar(Surfaces surfaces) {
    std::function<void()> openSettings;
    if (surfaces.settingsWindow) {
        settings_ = surfaces.settingsWindow(*store_);
        openSettings = [settings = settings_.get()] {
            settings->open();
        };
    }
    content_ = std::make_unique<MenuBarContentView>(
        *store_, MenuBarContentView::Options{&LockOverlayManager::shared(), std::move(surfaces.unlockSheet),
                                             std::move(openSettings)});
    icon_ = std::make_unique<MenuBarIconView>(
        *store_, [content = content_.get()] { return content->hasPermission(); });
    extra_ = std::make_unique<MenuBarExtra>(*icon_, content_->menu());
    QObject::connect(extra_.get(), &MenuBarExtra::activated, content_.get(),
                     &MenuBarContentView::iconActivated);
    QObject::connect(instance_.get(), &SingleInstance::comeForwardRequested, content_.get(), [this] {
        // The settings window when it is open, else the window of the menu's actions; nothing while
        // locking or locked.
        if (!content_->isLockingOrLocked() && settings_ && settings_->comeForward()) {
            return;
        }
        content_->comeForward();
    });
    extra_->start();
    content_->appear();
    // FFmpeg loads when first used; with a video background it is loaded now, beside the start, so that
    // the first lock's video does not wait for it.
    if (store_->state().settings.videoEnabled) {
        BackgroundPool::shared().submit([] { ffmpeg::loadLibraries(); });
    }
}

void StillgateApp::startInstallFlow() {
    LiveInstallFileSystem files;
    LiveInstallProcesses processes;
    LiveInstallAlerts alerts;
    runDiskImageInstallFlow({files, processes, alerts});
}

void StillgateApp::installSignalHandlers() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    signalNotifier_ = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, [this] {
        char byte = 0;
        if (::read(signalPipe[1], &byte, 1) == 1) {
            terminate(static_cast<unsigned char>(byte));
        }
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const auto& [signal, name] : kTerminationSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

void StillgateApp::terminate(int signalNumber) {
    // A second signal, or a first one before there is a store to clean up: whoever sent it means it.
    if (!store_ || store_->state().isTerminating) {
        QCoreApplication::exit(0);
        return;
    }
    // The root ends a lock and undoes what it set up, then says it is ready (observed above). Should a step
    // hang, the process still goes before the session kills it.
    store_->send(AppFeature::terminationRequested{signalName(signalNumber)});
    QTimer::singleShot(kTerminationPatienceMs, [] {
        fileLog("⚠️ The clean-up before quitting did not end in time; quitting without it",
                FileLogLevel::warning);
        QCoreApplication::exit(0);
    });
}

int StillgateApp::run() {
    const int status = exitStatus_ ? *exitStatus_ : QApplication::exec();
    LogFileWriter::shared().flushAndWait();
    return status;
}

}  // namespace lumenvale
