#pragma once

#include "App/DiskImageInstallFlow.h"

namespace lumenvale {

// The install flow's services on this system: the AppImage this process runs from and ~/Applications, the
// running instance from the single-instance lock, signals, a detached relaunch, and modal message boxes.
class LiveInstallFileSystem final : public InstallFileSystem {
public:
    std::optional<std::filesystem::path> runningImage() const override;
    std::filesystem::path applicationsFolder() const override;
    bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b) const override;
    bool exists(const std::filesystem::path& path) const override;
    std::optional<std::string> remove(const std::filesystem::path& path) override;
    std::optional<std::string> copy(const std::filesystem::path& from,
                                    const std::filesystem::path& to) override;
    void makeExecutable(const std::filesystem::path& path) override;
};

class LiveInstallProcesses final : public InstallProcesses {
public:
    std::vector<int> otherInstances() override;
    void requestTermination(int pid) override;
    bool isRunning(int pid) override;
    void forceTermination(int pid) override;
    void sleep(std::chrono::milliseconds duration) override;
    void launchDetached(const std::vector<std::string>& arguments, std::chrono::milliseconds delay) override;
    // Leaves the event loop with `status`; the program then ends.
    void exit(int status) override;
};

class LiveInstallAlerts final : public InstallAlerts {
public:
    int show(const InstallAlert& alert) override;
};

}  // namespace lumenvale
