#include "Platform/QtMainExecutor.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace lumenvale {

QtMainExecutor::QtMainExecutor() : context_(new QObject()) {}

QtMainExecutor::~QtMainExecutor() {
    std::lock_guard lock(mutex_);
    if (!context_) {
        return;
    }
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
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    std::lock_guard lock(mutex_);
    if (!context_) {
        return;
    }
    // Timers must be started on the executor's own thread.
    QObject* context = context_.data();
    QMetaObject::invokeMethod(
        context,
        [context, milliseconds, work = std::move(work)]() mutable {
            QTimer::singleShot(std::chrono::milliseconds(std::max<long long>(0, milliseconds)), Qt::PreciseTimer,
                               context, std::move(work));
        },
        Qt::QueuedConnection);
}

}  // namespace lumenvale
