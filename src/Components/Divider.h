#pragma once

#include <QWidget>

namespace lumenvale {

// A one-point line across the width it is given, between the rows of a card.
class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lumenvale
