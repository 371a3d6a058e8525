#pragma once

#include <QAbstractButton>

namespace lumenvale {

// An on/off switch that shows a value it does not own: a click (or Space) reports the value the user
// asks for through `switched`, and the switch changes only when its owner sets the new value, so it
// always shows what the store holds.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchToggle(QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);

    QSize sizeHint() const override;

signals:
    void switched(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
};

}  // namespace lumenvale
