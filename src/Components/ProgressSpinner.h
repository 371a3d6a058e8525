#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace lumenvale {

// A small indeterminate progress indicator: an arc turning in the secondary colour. It turns only while
// it is shown.
class ProgressSpinner : public QWidget {
    Q_OBJECT

public:
    explicit ProgressSpinner(int size, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int size_;
    int angle_ = 0;
    QBasicTimer timer_;
};

}  // namespace lumenvale
