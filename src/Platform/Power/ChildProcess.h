#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Result.h"

namespace lumenvale {

// A child process started from an argument list (never through a shell), with stdin, stdout and stderr on
// the null device and no other fd of ours. Destroying it terminates a child that still runs and reaps it
// off the caller's thread.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual bool isRunning() = 0;
    virtual pid_t pid() const = 0;
};

class SpawnedProcess final : public ChildProcess {
public:
    // `arguments[0]` is the program's path. The error says why the start failed, in the system's words.
    static Result<std::unique_ptr<SpawnedProcess>, std::string> start(
        const std::vector<std::string>& arguments);

    ~SpawnedProcess() override;
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    bool isRunning() override;
    pid_t pid() const override { return pid_; }

private:
    explicit SpawnedProcess(pid_t pid) : pid_(pid) {}

    pid_t pid_;
    bool reaped_ = false;
};

}  // namespace lumenvale
