#pragma once

#include <QTimer>
#include <QWidget>

namespace lumenvale {

// An indeterminate progress indicator: spokes in a circle, the brightest one going round. It runs only
// while it is shown.
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpokes = 12;

    explicit ActivityIndicator(int size, QWidget* parent = nullptr);

    bool isAnimating() const { return timer_.isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int size_;
    int step_ = 0;
    QTimer timer_;
};

}  // namespace lumenvale
