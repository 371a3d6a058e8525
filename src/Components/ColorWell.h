#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QColorDialog;

namespace lumenvale {

// A colour swatch that opens the colour picker. The picker is not modal and has no buttons: every colour
// it reports while the user picks is handed to the binding at once, as the swatch's own choice. The swatch
// shows the bound colour over a checkerboard, so that its opacity shows.
class ColorWell : public QAbstractButton {
    Q_OBJECT
public:
    struct Binding {
        std::function<QColor()> get;
        std::function<void(const QColor&)> set;
    };

    static constexpr int kWidth = 44;
    static constexpr int kHeight = 24;

    explicit ColorWell(Binding binding, QWidget* parent = nullptr);
    ~ColorWell() override;

    QColor color() const;
    // The bound colour changed outside: the swatch (and an open picker) show it.
    void boundValueChanged();

    // Opens the picker, or brings it forward when it is open.
    void openPicker();
    QColorDialog* picker() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void picked(const QColor& color);

    Binding binding_;
    QPointer<QColorDialog> picker_;
    bool showingBoundValue_ = false;
};

}  // namespace lumenvale
