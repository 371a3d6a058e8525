#pragma once

#include <QWidget>

namespace lumenvale {

// A thin progress bar: a rounded track with the done part in the accent colour.
class LinearProgressBar : public QWidget {
    Q_OBJECT

public:
    explicit LinearProgressBar(int height, QWidget* parent = nullptr);

    double value() const { return value_; }
    // 0…1; values outside are clamped.
    void setValue(double value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int height_;
    double value_ = 0;
};

}  // namespace lumenvale
