#pragma once

#include <QObject>
#include <QPointer>

#include <mutex>

#include "Runtime/MainExecutor.h"

namespace lumenvale {

// The live main executor: work runs on the Qt event loop of the thread that created the executor (the GUI
// thread), posted work in order, delayed work after its delay.
class QtMainExecutor final : public MainExecutor {
public:
    QtMainExecutor();
    ~QtMainExecutor() override;

    void post(std::function<void()> work) override;
    void postAfter(Duration delay, std::function<void()> work) override;

private:
    std::mutex mutex_;
    QPointer<QObject> context_;
};

}  // namespace lumenvale
