/*
 * Detects a run from an image outside the applications folder and installs or updates the copy
 * there. The flow works only through the injected file, process and alert services. It asks the
 * user, stops other instances, replaces the destination, copies the image, makes it executable,
 * confirms, and relaunches the copy. Each early return follows an exit call, because fakes record
 * exit and return.
 */
#include "App/DiskImageInstallFlow.h"

#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;

// The destination is the image's own file name inside the applications folder, so
// Downloads/App.AppImage becomes Applications/App.AppImage.
std::filesystem::path destinationFor(const InstallFileSystem& files, const std::filesystem::path& image) {
    return files.applicationsFolder() / image.filename();
}

void showCopyFailed(InstallAlerts& alerts, const std::string& description) {
    alerts.show({InstallAlert::Style::critical,
                 localized("dmg.copyFailed.title"),
                 localizedFormat("dmg.copyFailed.message", description),
                 {"OK"}});
}

}  // namespace

bool isRunningFromDiskImage(const InstallFileSystem& files) {
    const auto image = files.runningImage();
    // With no image, an empty path, or a path ending in a separator (which has no file name),
    // there is nothing to move.
    if (!image || image->empty() || !image->has_filename()) {
        return false;
    }
    // A run from the installed copy compares as the same file, so it is not treated as an image
    // run.
    return !files.isSameFile(*image, destinationFor(files, *image));
}

void runDiskImageInstallFlow(const DiskImageInstallServices& services) {
    InstallFileSystem& files = services.files;
    InstallProcesses& processes = services.processes;
    const auto image = files.runningImage();
    if (!image) {
        processes.exit(0);
        return;
    }
    const std::filesystem::path source = *image;
    const std::filesystem::path destination = destinationFor(files, source);
    const std::vector<int> others = processes.otherInstances();
    // An existing copy or any other running instance makes this an update. Only the wording of the
    // offer and the success alert changes; the later steps are the same.
    const bool isUpdate = files.exists(destination) || !others.empty();

    const InstallAlert offer =
        isUpdate ? InstallAlert{InstallAlert::Style::warning,
                                localized("dmg.update.title"),
                                localized("dmg.update.message"),
                                {localized("dmg.update.confirm"), localized("dmg.update.cancel")}}
                 : InstallAlert{
                       InstallAlert::Style::warning,
                       localized("dmg.moveToApplications.title"),
                       localized("dmg.moveToApplications.message"),
                       {localized("dmg.moveToApplications.move"), localized("dmg.moveToApplications.quit")}};
    // Any answer other than the first button quits without touching files, including -1 for an
    // alert closed another way.
    if (services.alerts.show(offer) != 0) {
        processes.exit(0);
        return;
    }

    if (!others.empty()) {
        for (int pid : others) {
            processes.requestTermination(pid);
        }
        // Polite requests go out first, then the others get one second to quit. Any still running
        // are killed, and a further half second passes before the file is replaced.
        processes.sleep(1000ms);
        for (int pid : others) {
            if (processes.isRunning(pid)) {
                processes.forceTermination(pid);
            }
        }
        processes.sleep(500ms);
    }

    if (files.exists(destination)) {
        // If removing the old copy fails, the error's description is shown and the flow quits
        // before anything is copied.
        if (auto error = files.remove(destination)) {
            showCopyFailed(services.alerts, *error);
            processes.exit(0);
            return;
        }
    }
    if (auto error = files.copy(source, destination)) {
        showCopyFailed(services.alerts, *error);
        processes.exit(0);
        return;
    }
    files.makeExecutable(destination);

    services.alerts.show(isUpdate ? InstallAlert{InstallAlert::Style::informational,
                                                 localized("dmg.updateSuccess.title"),
                                                 localized("dmg.updateSuccess.message"),
                                                 {localized("dmg.moveSuccess.launch")}}
                                  : InstallAlert{InstallAlert::Style::informational,
                                                 localized("dmg.moveSuccess.title"),
                                                 localized("dmg.moveSuccess.message"),
                                                 {localized("dmg.moveSuccess.launch")}});

    // The copy starts a second after this call, while this process exits at once.
    processes.launchDetached({destination.string()}, 1000ms);
    processes.exit(0);
}

}  // namespace lumenvale
