#pragma once

#include <QObject>

#include <cstdint>
#include <optional>

namespace lumenvale {

class LogindClient;
class ScreenSaverWatcher;

// Tells when the system's own lock screen or screen saver goes away. Listens to the same sender-checked
// sources as the input capture (logind's Lock, Unlock and LockedHint, the screen saver's ActiveChanged),
// reads the state back from the services at each of their signals, and emits `ended` when it turns from
// shown to not shown. An answer that cannot be had counts as "not shown".
class SystemLockScreenWatcher : public QObject {
    Q_OBJECT
public:
    SystemLockScreenWatcher(LogindClient* logind, ScreenSaverWatcher* screenSaver, QObject* parent = nullptr);
    ~SystemLockScreenWatcher() override;

    // Over the app's logind client and screen-saver watcher; created on first use on the main thread.
    static SystemLockScreenWatcher& shared();

    // The state as last read; none before the first answer.
    std::optional<bool> isShown() const { return shown_; }
    // Reads the state again now.
    void refresh();

signals:
    void ended();

private:
    void apply(std::uint64_t generation, bool hint, bool screenSaver);

    LogindClient* logind_;
    ScreenSaverWatcher* screenSaver_;
    std::optional<bool> shown_;
    std::uint64_t generation_ = 0;
};

}  // namespace lumenvale
