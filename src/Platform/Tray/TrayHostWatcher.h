#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class QDBusServiceWatcher;

namespace lumenvale {

// Whether a tray can show our icon: a StatusNotifierWatcher on the session bus with a host registered
// (the panels of KDE, XFCE, and GNOME with its extension), or an XEmbed tray manager on the X display.
// While there is none it watches, and says once when one appears. Once the icon exists, a panel that
// restarts is Qt's to follow: it registers the icon again with the new host.
class TrayHostWatcher final : public QObject {
    Q_OBJECT
public:
    TrayHostWatcher();
    ~TrayHostWatcher() override;

    bool isHostAvailable() const;
    // Starts watching; `hostAppeared` follows once a host is there (at once when one already is).
    void waitForHost();

signals:
    void hostAppeared();

private Q_SLOTS:
    void check();

private:
    static bool statusNotifierHostRegistered();
    static bool xembedTrayPresent();

    std::unique_ptr<QDBusServiceWatcher> serviceWatcher_;
    QTimer poll_;
    bool waiting_ = false;
};

}  // namespace lumenvale
