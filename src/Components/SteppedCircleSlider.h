#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "Components/SteppedCircleSliderModel.h"

class QVariantAnimation;

namespace lumenvale {

// A thin horizontal slider with circular markers at 0, ¼, ½, ¾ and 1 of the range, a circular thumb and an
// optional percentage label. Dragging (a plain click included) snaps to the step and moves only the slider
// itself; the binding is written once, when the drag ends, so one drag makes one change for whatever
// stores the value.
class SteppedCircleSlider : public QWidget {
    Q_OBJECT
public:
    // A two-way binding to a value the caller owns. `get` is read at every redraw while no drag runs.
    struct Binding {
        std::function<double()> get;
        std::function<void(double)> set;
    };

    static constexpr int kTrackHeight = 2;
    static constexpr int kMarkerSize = 8;
    static constexpr int kThumbSize = 14;
    static constexpr int kThumbBorderWidth = 2;
    static constexpr int kAreaHeight = kThumbSize + 8;
    static constexpr int kSpacing = 8;
    static constexpr int kLabelWidth = 40;

    SteppedCircleSlider(Binding binding, SteppedCircleSliderModel::Range range, double step, bool showLabel,
                        QWidget* parent = nullptr);
    ~SteppedCircleSlider() override;

    // The bound value changed outside: shown at once unless a drag runs.
    void boundValueChanged();

    double shownValue() const;
    QString labelText() const;
    const SteppedCircleSliderModel& model() const { return model_; }
    // The slider area in widget coordinates: where the drag is measured.
    QRect sliderArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // After the binding was written at the end of a drag.
    void valueCommitted(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double boundValue() const;
    void dragTo(double x);

    Binding binding_;
    SteppedCircleSliderModel model_;
    bool showLabel_;
    double paintedThumbScale_ = 1.0;
    bool pressed_ = false;
    std::unique_ptr<QVariantAnimation> thumbAnimation_;
};

}  // namespace lumenvale
