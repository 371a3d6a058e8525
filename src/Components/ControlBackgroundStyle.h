#pragma once

#include <QWidget>

class QVBoxLayout;

namespace lumenvale {

// A settings card: its rows with 16 points of space on every side, over a rounded rectangle (radius 10)
// filled with the control fill, outlined inside with the control border, and with a faint shadow below it
// in the light appearance only.
class ControlBackgroundStyle : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPadding = 16;
    static constexpr qreal kRadius = 10;

    explicit ControlBackgroundStyle(QWidget* parent = nullptr);

    // Where the card's rows go; no spacing by default.
    QVBoxLayout* contentLayout() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* content_;
};

}  // namespace lumenvale
