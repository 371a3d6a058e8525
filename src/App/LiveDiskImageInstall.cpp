/*
 * Carries out the disk-image install flow's file, process and alert services with std::filesystem,
 * POSIX signals, /proc and Qt message boxes. The file system side finds the running image and
 * ~/Applications, and copies, replaces and marks the new image executable. The process side finds
 * the other running instance through the single-instance lock, asks it to end, polls until it is
 * gone and can kill it, then starts the installed copy detached and leaves the event loop. Alerts
 * block in a modal box and report which button was pressed.
 */
#include "App/LiveDiskImageInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "App/SymbolIcons.h"
#include "Platform/Process/DetachedLaunch.h"
#include "Platform/Process/RunningAppImage.h"
#include "Platform/SingleInstance/SingleInstance.h"
#include "Services/AtomicFileCopy.h"

namespace lumenvale {

namespace fs = std::filesystem;

std::optional<fs::path> LiveInstallFileSystem::runningImage() const {
    return runningAppImage();
}

fs::path LiveInstallFileSystem::applicationsFolder() const {
    // encodeName turns the home path into the local 8-bit encoding that std::filesystem expects.
    return fs::path(QFile::encodeName(QDir::homePath()).toStdString()) / "Applications";
}

bool LiveInstallFileSystem::isSameFile(const fs::path& a, const fs::path& b) const {
    std::error_code error;
    // equivalent fails when either path is missing, and then the error makes the answer false.
    return fs::equivalent(a, b, error) && !error;
}

bool LiveInstallFileSystem::exists(const fs::path& path) const {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link at the path still counts as
    // existing; on an error it gives a not-found status, so the answer is false.
    return fs::exists(fs::symlink_status(path, error));
}

std::optional<std::string> LiveInstallFileSystem::remove(const fs::path& path) {
    std::error_code error;
    // Removing a path that does not exist is not an error here, so that case also returns nullopt.
    fs::remove(path, error);
    if (error) {
        return error.message();
    }
    return std::nullopt;
}

std::optional<std::string> LiveInstallFileSystem::copy(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // The parent folder, such as ~/Applications, may not exist yet.
    fs::create_directories(to.parent_path(), error);
    if (error) {
        return error.message();
    }
    auto copied = copyFileAtomically(from, to);
    if (!copied.ok()) {
        return copied.error().description();
    }
    return std::nullopt;
}

void LiveInstallFileSystem::makeExecutable(const fs::path& path) {
    using fs::perms;
    std::error_code ignored;
    // Sets the mode to 0755 outright; any failure is ignored.
    fs::permissions(
        path,
        perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec,
        fs::perm_options::replace, ignored);
}

std::vector<int> LiveInstallProcesses::otherInstances() {
    // The lock gives at most one other instance, so the list has zero or one entry.
    if (auto pid = SingleInstance::runningInstance(SingleInstance::forCurrentUser())) {
        return {static_cast<int>(*pid)};
    }
    return {};
}

void LiveInstallProcesses::requestTermination(int pid) {
    // Pids 0 and -1 would signal a process group or every process, and 1 is init, so these are
    // never signalled.
    if (pid > 1) {
        ::kill(pid, SIGTERM);
    }
}

bool LiveInstallProcesses::isRunning(int pid) {
    // Signal 0 delivers nothing; it only checks that the pid exists and may be signalled.
    if (pid <= 1 || ::kill(pid, 0) != 0) {
        return false;
    }
    // A process that has ended but not been reaped by its parent counts as gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state letter follows the last ')', because the command name in parentheses may itself
    // hold ')' or spaces; in "1234 (a b) Z 1", end+2 is 'Z'. An unreadable or short line counts as
    // running.
    const auto end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() || line[end + 2] != 'Z';
}

void LiveInstallProcesses::forceTermination(int pid) {
    if (pid > 1) {
        ::kill(pid, SIGKILL);
    }
}

void LiveInstallProcesses::sleep(std::chrono::milliseconds duration) {
    // Blocks the calling thread for the whole duration.
    QThread::msleep(static_cast<unsigned long>(duration.count()));
}

void LiveInstallProcesses::launchDetached(const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds delay) {
    // The copy is an image of its own: it must not take this one's variables for its own.
    lumenvale::launchDetached(arguments, delay, {"APPIMAGE", "APPDIR", "ARGV0", "OWD"});
}

void LiveInstallProcesses::exit(int status) {
    QCoreApplication::exit(status);
}

// Returns the index of the pressed button in `alert.buttons`, or -1 if the box closed without a
// press. The first button takes the accept role and is the default; each other button takes the
// reject role.
int LiveInstallAlerts::show(const InstallAlert& alert) {
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Lumenvale"));
    box.setWindowIcon(applicationIcon());
    switch (alert.style) {
        case InstallAlert::Style::warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case InstallAlert::Style::informational:
            box.setIcon(QMessageBox::Information);
            break;
        case InstallAlert::Style::critical:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    box.setText(QString::fromStdString(alert.title));
    box.setInformativeText(QString::fromStdString(alert.message));
    std::vector<QAbstractButton*> buttons;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        buttons.push_back(box.addButton(QString::fromStdString(alert.buttons[i]),
                                        i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (!buttons.empty()) {
        // addButton with a text always creates a QPushButton, so the cast holds.
        box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    }
    // Brings the box to the front, since the flow may run before any other window is shown.
    box.raise();
    box.activateWindow();
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace lumenvale
