#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <climits>
#include <mutex>

#include "Runtime/MainExecutor.h"

namespace lumenvale {

// The live main executor: work runs on the Qt event loop of the thread that created the executor (the GUI
// thread), posted work in order, delayed work after its delay.
class QtMainExecutor final : public MainExecutor {
public:
    // Qt keeps a timer's interval in an int of milliseconds; longer delays are waited out in turns of at
    // most `longestTimer`.
    explicit QtMainExecutor(std::chrono::milliseconds longestTimer = std::chrono::milliseconds(INT_MAX));
    ~QtMainExecutor() override;

    void post(std::function<void()> work) override;
    void postAfter(Duration delay, std::function<void()> work) override;

private:
    static void arm(QObject* context, std::chrono::steady_clock::time_point deadline,
                    std::chrono::milliseconds longestTimer, std::function<void()> work);

    std::mutex mutex_;
    QPointer<QObject> context_;
    std::chrono::milliseconds longestTimer_;
};

}  // namespace lumenvale
