/*
 * Combines logind's LockedHint and the screen saver's GetActive into one shown or not-shown state.
 * The constructor and each connected signal start a refresh that reads both sources, and apply
 * keeps only the result of the newest refresh. It emits ended when the state changes from shown to
 * not shown. Either source may be null, and a null source counts as not shown.
 */
#include "Platform/DBus/SystemLockScreenWatcher.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <memory>

#include "Platform/DBus/LogindClient.h"
#include "Platform/DBus/ScreenSaverWatcher.h"

namespace lumenvale {

SystemLockScreenWatcher::SystemLockScreenWatcher(LogindClient* logind, ScreenSaverWatcher* screenSaver,
                                                 QObject* parent)
    : QObject(parent), logind_(logind), screenSaver_(screenSaver) {
    if (logind_) {
        connect(logind_, &LogindClient::lockRequested, this, &SystemLockScreenWatcher::refresh);
        connect(logind_, &LogindClient::unlockRequested, this, &SystemLockScreenWatcher::refresh);
        connect(logind_, &LogindClient::lockedHintChanged, this, &SystemLockScreenWatcher::refresh);
    }
    if (screenSaver_) {
        connect(screenSaver_, &ScreenSaverWatcher::activeChanged, this, &SystemLockScreenWatcher::refresh);
    }
    refresh();
}

SystemLockScreenWatcher::~SystemLockScreenWatcher() = default;

SystemLockScreenWatcher& SystemLockScreenWatcher::shared() {
    static SystemLockScreenWatcher* const instance =
        new SystemLockScreenWatcher(&LogindClient::shared(), &ScreenSaverWatcher::shared());
    return *instance;
}

void SystemLockScreenWatcher::refresh() {
    // Each refresh takes a new number, and apply drops answers tagged with an older one. For
    // example, if refresh 1 is still waiting when refresh 2 starts, refresh 1's result never
    // lands.
    const std::uint64_t generation = ++generation_;
    // Both answers are awaited together; the newest read wins.
    struct Pending {
        int outstanding = 2;
        bool hint = false;
        bool screenSaver = false;
    };
    auto pending = std::make_shared<Pending>();
    QPointer<SystemLockScreenWatcher> self(this);
    // All copies of arrive share one Pending, so the count reaches zero only after both sources,
    // or their skip branches, have reported. With both sources absent, apply runs before refresh
    // returns.
    auto arrive = [self, generation, pending] {
        if (--pending->outstanding == 0 && self) {
            self->apply(generation, pending->hint, pending->screenSaver);
        }
    };
    if (logind_) {
        logind_->readLockedHint(this, [pending, arrive](auto result) {
            pending->hint = result.ok() && result.value();
            arrive();
        });
    } else {
        arrive();
    }
    if (screenSaver_) {
        ScreenSaverWatcher* screenSaver = screenSaver_;
        // isActive blocks for up to its time-out, so it runs on a pool thread and only its boolean
        // is posted back.
        QThreadPool::globalInstance()->start([self, screenSaver, pending, arrive] {
            const auto active = screenSaver->isActive();
            const bool shown = active.ok() && active.value();
            // Back on the main thread, where `self` may be tested.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [pending, arrive, shown] {
                    pending->screenSaver = shown;
                    arrive();
                },
                Qt::QueuedConnection);
        });
    } else {
        arrive();
    }
}

void SystemLockScreenWatcher::apply(std::uint64_t generation, bool hint, bool screenSaver) {
    if (generation != generation_) {
        return;
    }
    const bool shown = hint || screenSaver;
    // With no earlier answer the state counts as not shown, so the first answer never emits ended.
    // For example, hint true followed by both false gives true, then false, and one ended.
    const bool wasShown = shown_.value_or(false);
    shown_ = shown;
    if (wasShown && !shown) {
        emit ended();
    }
}

}  // namespace lumenvale
