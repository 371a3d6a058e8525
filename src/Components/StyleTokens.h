#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <string>

#include "Components/TintedLabel.h"

class QHBoxLayout;
class QVBoxLayout;

namespace lumenvale {

class NamedSymbolView;

// The fonts the settings window and its sheets share. Each is the desktop's interface font, sized so that
// the 13-point body text is the desktop's own default size: a user who enlarges the desktop font
// enlarges all of them together.
struct Font {
    static QFont sectionHeader();    // 13, semibold: section headers
    static QFont rowTitle();         // 14, medium: row titles of the settings page, the unlock sheet's titles
    static QFont bodyText();         // 13, regular: text fields and running text
    static QFont buttonLabel();      // 13, medium: button labels
    static QFont descriptionText();  // 12, regular: descriptions and captions
    static QFont headerTitle();      // 16, semibold: the credential set-up header
    static QFont sheetTitle();       // 18, semibold: sheet titles and the success view

    // The interface font at a size of the design's 13-point scale, with `weight`; never smaller than nine
    // tenths of the interface font, so that captions stay readable.
    static QFont system(qreal designSize, QFont::Weight weight = QFont::Normal);
};

// Colours that follow the desktop's light or dark appearance. They take the palette being painted with,
// so a theme switch shows at the next paint.
struct Color {
    static QColor controlFill(const QPalette& palette);  // white 7 % in dark, the control background in light
    static QColor controlBorder(const QPalette& palette);  // white 6 % in dark, black 12 % in light
    static QColor subtleFill(const QPalette& palette);     // white 6 % in dark, black 5 % in light
    static QColor windowBackground(
        const QPalette& palette);  // grey 45/255 in dark, the window colour in light
    // The line between the rows of a card.
    static QColor separator(const QPalette& palette);
    // The box of a warning in a card: orange at 10 %.
    static QColor warningFill(const QPalette& palette);

    // Whether `palette` looks dark rather than light: its window text is lighter than its window.
    static bool isDark(const QPalette& palette);
};

// A section's title with its symbol, in the section-header font and the secondary colour.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    // `title` is already localized; `icon` names a symbol we ship.
    SectionHeader(const QString& title, std::string icon, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    const std::string& icon() const { return icon_; }
    // A control at the header's far end, such as the switch of a section that can be turned off.
    void addAccessory(QWidget* accessory);

private:
    std::string icon_;
    NamedSymbolView* symbol_;
    TintedLabel* label_;
};

// The card of a settings section: its rows, stacked in `contentLayout()`, with 16 points of space on every
// side, over a rounded fill in the control colour, with a thin border and, in the light appearance, a
// faint shadow below.
class ControlBackgroundStyle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    static constexpr qreal kCornerRadius = 10;
    // Room below the card for its shadow.
    static constexpr int kShadowSpace = 3;

    explicit ControlBackgroundStyle(QWidget* parent = nullptr);

    // Where the card's rows go: a vertical stack, without spacing unless its user sets some.
    QVBoxLayout* contentLayout() const { return content_; }
    // The card's rectangle inside the widget (the shadow's room left out).
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QVBoxLayout* content_;
};

// An explanatory note: "* " and the text, in the description font and the secondary colour, wrapped over
// as many lines as it needs, with 24 points of space above it.
class FooterDescription : public TintedLabel {
    Q_OBJECT
public:
    explicit FooterDescription(const QString& text, QWidget* parent = nullptr);
    void setDescription(const QString& text);
};

// A one-pixel line between neighbouring rows.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A section of the settings page: a header above a card, 12 points apart. The card's rows go into
// `cardLayout()`, a vertical stack without spacing.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 12;

    SettingsSection(const QString& objectName, const QString& title, std::string icon,
                    QWidget* parent = nullptr);

    SectionHeader* header() const { return header_; }
    ControlBackgroundStyle* card() const { return card_; }
    QVBoxLayout* cardLayout() const;

    // A row of the card: a horizontal stack with 8 points above and below it, after a divider when the
    // card already holds a row.
    QHBoxLayout* addRow();
    // A row that is a widget of its own (it brings its own 8 points), after a divider like `addRow`.
    void addRowWidget(QWidget* row);

private:
    SectionHeader* header_;
    ControlBackgroundStyle* card_;
    int rows_ = 0;
};

// A row title in the row-title font and the primary colour; it wraps when the row is too narrow for it.
TintedLabel* rowTitle(const QString& text, QWidget* parent = nullptr);

// A description or caption under a row title, in the description font and the secondary colour; it wraps.
TintedLabel* rowDescription(const QString& text, QWidget* parent = nullptr);

// A described row: the title with its description under it, 2 points apart, on the left, and `control`
// (a switch, a button) at the right end. The labels belong to `parent`.
void addDescribedControl(QHBoxLayout* row, const QString& title, const QString& description, QWidget* control,
                         QWidget* parent);

// `symbol` centred in a frame `width` points wide, so that the symbols of neighbouring rows line up.
QWidget* framedSymbol(QWidget* symbol, int width, QWidget* parent);

}  // namespace lumenvale
