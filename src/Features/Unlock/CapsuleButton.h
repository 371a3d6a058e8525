#pragma once

#include <QAbstractButton>

#include <optional>

#include "Features/Lock/LockSymbols.h"
#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {

// A button drawn as a capsule without a bezel: an optional symbol and a text side by side, inset by the
// given margins, on a fill (none for a transparent one). Pressed it darkens; disabled it fades.
class CapsuleButton : public QAbstractButton {
public:
    struct Look {
        QFont font;
        Tint foreground = {whiteColor, 1.0};
        std::optional<Tint> fill;
        int horizontalInset = 24;
        int verticalInset = 10;
        int fixedHeight = 0;  // 0: from the content
        int symbolSize = 16;
        int spacing = 8;
    };

    // A text in the accent colour without a fill, like a link.
    static Look linkLook(const QFont& font);

    CapsuleButton(const QString& text, Look look, QWidget* parent = nullptr);

    void setSymbol(std::optional<LockSymbol> symbol);
    std::optional<LockSymbol> symbol() const { return symbol_; }
    void setFill(std::optional<Tint> fill);
    const Look& look() const { return look_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    std::optional<LockSymbol> symbol_;
};

}  // namespace lumenvale
