#pragma once

#include <QByteArray>
#include <QWidget>

#include <optional>
#include <string>

#include "Components/Symbol.h"
#include "Components/SystemColor.h"

namespace lumenvale {

// A symbol by its name ("gearshape", "key.fill"), `size` pixels square, in a colour taken from the palette
// at paint time: our vector shape where we draw one of that name, else the SVG we ship. A name we have
// neither for shows nothing.
class NamedSymbolView : public QWidget {
    Q_OBJECT

public:
    NamedSymbolView(std::string name, int size, ColorFunction tint, QWidget* parent = nullptr);

    const std::string& name() const { return name_; }
    void setName(std::string name);
    void setTint(ColorFunction tint);
    QColor currentColor() const;
    // Whether the name is one we can draw.
    bool isKnown() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::string name_;
    int size_;
    ColorFunction tint_;
    std::optional<Symbol> vector_;
    QByteArray svg_;
};

}  // namespace lumenvale
