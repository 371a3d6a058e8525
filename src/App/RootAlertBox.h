#pragma once

#include <QMessageBox>

#include <optional>

#include "App/AppFeature.h"

namespace lumenvale {

// Shows the root's alert: its title, message and buttons. A button sends its action (or, without one,
// the dismissal) once; closing the box otherwise sends the dismissal. `dismissQuietly` closes it without
// sending, for when the root has cleared or replaced the alert itself.
class RootAlertBox final : public QMessageBox {
    Q_OBJECT
public:
    using Alert = AlertState<AppFeature::AlertAction>;

    explicit RootAlertBox(const Alert& alert);

    const Alert& alert() const { return alert_; }
    void dismissQuietly();

signals:
    // `action` is none for the dismissal.
    void answered(std::optional<lumenvale::AppFeature::AlertAction> action);

private:
    Alert alert_;
    bool finished_ = false;
};

}  // namespace lumenvale
