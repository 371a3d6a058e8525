#pragma once

#include <memory>

#include "Runtime/MainExecutor.h"

class QSocketNotifier;

namespace lumenvale {

// The application entry: wires the live runtime to the Qt event loop and runs it until the user quits or
// the process is asked to end (SIGTERM, SIGINT).
class StillgateApp {
public:
    StillgateApp();
    ~StillgateApp();
    StillgateApp(const StillgateApp&) = delete;
    StillgateApp& operator=(const StillgateApp&) = delete;

    int run();

private:
    void installSignalHandlers();

    std::shared_ptr<MainExecutor> executor_;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
};

}  // namespace lumenvale
