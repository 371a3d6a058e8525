#pragma once

#include <QAbstractButton>

#include <optional>

#include "Features/Lock/LockSymbols.h"
#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {

// A round key of the unlock keypads, without a bezel: a digit or a symbol centred on a filled circle.
// Pressed it darkens; disabled it fades.
class CircleKeyButton : public QAbstractButton {
public:
    struct Look {
        int diameter = 50;
        Tint fill;
        QFont font;           // of a digit
        int symbolSize = 18;  // of a symbol
        Tint label = {whiteColor, 1.0};
    };

    CircleKeyButton(const QString& digit, Look look, QWidget* parent = nullptr);
    CircleKeyButton(LockSymbol symbol, Look look, QWidget* parent = nullptr);

    const Look& look() const { return look_; }
    QSize sizeHint() const override { return QSize(look_.diameter, look_.diameter); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    Look look_;
    std::optional<LockSymbol> symbol_;
};

}  // namespace lumenvale
