#pragma once

#include <QWidget>

#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {

// One dot per PIN digit in a row: the first `filled` in the accent colour, the others grey.
class PinDotsView : public QWidget {
public:
    PinDotsView(int diameter, int spacing, QWidget* parent = nullptr);

    void setDots(int count, int filled);
    int count() const { return count_; }
    int filled() const { return filled_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int diameter_;
    int spacing_;
    int count_ = 0;
    int filled_ = 0;
};

}  // namespace lumenvale
