/*
 * Runs work on the Qt event loop of the creating thread, using one private QObject as the context
 * of queued calls and timers. postAfter turns the delay into a steady-clock deadline at once, then
 * queues a call that starts timers on the context's own thread. There arm chains single-shot
 * timers of at most longestTimer until the deadline is reached. Once the context is gone, new work
 * is dropped.
 */
#include "Platform/QtMainExecutor.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace lumenvale {

// The turn length is at least 1 ms, so the chain of turns in arm never spins on zero-length
// timers.
QtMainExecutor::QtMainExecutor(std::chrono::milliseconds longestTimer)
    : context_(new QObject()), longestTimer_(std::max(longestTimer, std::chrono::milliseconds(1))) {}

QtMainExecutor::~QtMainExecutor() {
    std::lock_guard lock(mutex_);
    if (!context_) {
        return;
    }
    // Deleting the context drops its pending queued calls and timers. From another thread the
    // deletion goes through deleteLater, to the context's own loop.
    if (QThread::currentThread() == context_->thread()) {
        delete context_.data();
    } else {
        context_->deleteLater();
    }
}

void QtMainExecutor::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (!context_) {
        return;
    }
    QMetaObject::invokeMethod(context_.data(), std::move(work), Qt::QueuedConnection);
}

void QtMainExecutor::postAfter(Duration delay, std::function<void()> work) {
    // The deadline is fixed here on the caller's thread, so time spent in the queue counts toward
    // the delay.
    const auto now = std::chrono::steady_clock::now();
    // A delay too long to add (a sleep "forever") waits until the end of time.
    const auto deadline = delay >= std::chrono::steady_clock::time_point::max() - now
                              ? std::chrono::steady_clock::time_point::max()
                              : now + std::max(delay, Duration::zero());
    std::lock_guard lock(mutex_);
    if (!context_) {
        return;
    }
    // Timers must be started on the executor's own thread.
    QObject* context = context_.data();
    QMetaObject::invokeMethod(
        context,
        [context, deadline, longest = longestTimer_, work = std::move(work)]() mutable {
            arm(context, deadline, longest, std::move(work));
        },
        Qt::QueuedConnection);
}

void QtMainExecutor::arm(QObject* context, std::chrono::steady_clock::time_point deadline,
                         std::chrono::milliseconds longestTimer, std::function<void()> work) {
    const auto remaining =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The remaining time is rounded up, so the work never runs early. With the default INT_MAX ms
    // (about 24.9 days), a 30-day delay waits one full turn and then arms for the remaining
    // 444516353 ms.
    if (remaining <= longestTimer) {
        QTimer::singleShot(std::max(remaining, std::chrono::milliseconds(0)), Qt::PreciseTimer, context,
                           std::move(work));
        return;
    }
    QTimer::singleShot(longestTimer, Qt::PreciseTimer, context,
                       [context, deadline, longestTimer, work = std::move(work)]() mutable {
                           arm(context, deadline, longestTimer, std::move(work));
                       });
}

}  // namespace lumenvale
