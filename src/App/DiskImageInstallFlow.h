#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumenvale {

// Installing from a downloaded image: an AppImage started from anywhere but ~/Applications offers to copy
// itself there (or to update the copy there) and to start the copy. The flow talks to the system only
// through these three interfaces, so that it runs headless against fakes.

// The files the flow reads and writes.
class InstallFileSystem {
public:
    virtual ~InstallFileSystem() = default;
    // The image this process runs from; none when it was not started from an image (an $APPIMAGE inherited
    // from another image's process does not count).
    virtual std::optional<std::filesystem::path> runningImage() const = 0;
    // ~/Applications.
    virtual std::filesystem::path applicationsFolder() const = 0;
    // Whether the two paths name the same file; false when either cannot be read.
    virtual bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b) const = 0;
    virtual bool exists(const std::filesystem::path& path) const = 0;
    // Each answers the error's description on failure, none on success.
    virtual std::optional<std::string> remove(const std::filesystem::path& path) = 0;
    virtual std::optional<std::string> copy(const std::filesystem::path& from,
                                            const std::filesystem::path& to) = 0;
    // A failure is ignored: the flow goes on.
    virtual void makeExecutable(const std::filesystem::path& path) = 0;
};

// The other running instances, and starting and ending processes.
class InstallProcesses {
public:
    virtual ~InstallProcesses() = default;
    // Other running instances of the app, this process excepted.
    virtual std::vector<int> otherInstances() = 0;
    virtual void requestTermination(int pid) = 0;
    virtual bool isRunning(int pid) = 0;
    virtual void forceTermination(int pid) = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
    // Starts `arguments` (the program first) after `delay`, without a shell and without waiting for it.
    // A failure to start is ignored.
    virtual void launchDetached(const std::vector<std::string>& arguments,
                                std::chrono::milliseconds delay) = 0;
    // Ends the process with `status`. Fakes record it and return; the flow returns right after.
    virtual void exit(int status) = 0;
};

struct InstallAlert {
    enum class Style { warning, informational, critical };
    Style style = Style::warning;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;  // the first is the default

    bool operator==(const InstallAlert&) const = default;
};

class InstallAlerts {
public:
    virtual ~InstallAlerts() = default;
    // Shows the alert modally; answers the index of the button chosen, or -1 when it was closed otherwise.
    virtual int show(const InstallAlert& alert) = 0;
};

struct DiskImageInstallServices {
    InstallFileSystem& files;
    InstallProcesses& processes;
    InstallAlerts& alerts;
};

// True when the process runs from an image that is not already the copy in ~/Applications.
bool isRunningFromDiskImage(const InstallFileSystem& files);

// Offers the move or the update, stops the other instances, copies the image, makes the copy executable,
// says so and starts the copy a second later. Every path ends the process with status 0; nothing is
// logged.
void runDiskImageInstallFlow(const DiskImageInstallServices& services);

}  // namespace lumenvale
