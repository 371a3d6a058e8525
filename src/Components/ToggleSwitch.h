#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace lumenvale {

// A switch-style toggle without a visible label: a capsule in the accent colour while on, with a round
// knob that slides across. Space toggles it when it has the focus. `clicked(bool)` reports the user's
// changes; `setChecked` from the program reports nothing but `toggled`.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 36;
    static constexpr int kHeight = 20;

    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;
    void changeEvent(QEvent* event) override;

private:
    void slideTo(qreal from, bool on);

    qreal position_ = 0;  // 0 off … 1 on
    QVariantAnimation slide_;
};

}  // namespace lumenvale
