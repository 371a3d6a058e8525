/*
 * Defines the shared fonts, the palette-dependent colours and the building blocks of settings
 * pages. Every font is the application font scaled against a 13-point body, and every colour
 * chooses between a dark and a light value through isDark. A SettingsSection stacks a
 * SectionHeader over a ControlBackgroundStyle card. Rows go into the card's vertical layout with a
 * Divider before every row but the first, and free helpers build a row's title, description and
 * control.
 */
#include "Components/StyleTokens.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "Components/NamedSymbolView.h"
#include "Components/SystemColor.h"

namespace lumenvale {

QFont Font::system(qreal designSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    constexpr qreal kBodySize = 13.0;
    // The design's captions (10 and 11 points beside a 13-point body) would come out under 8 points at a
    // desktop's usual 10: no text is smaller than nine tenths of the desktop's font.
    constexpr qreal kSmallestScale = 0.9;
    // The scale is the design size over 13, never below 0.9. With a 10-point desktop font, design
    // size 16 gives 12.3 points and design size 10 gives 9 points, not 7.7.
    const qreal scale = std::max(designSize / kBodySize, kSmallestScale);
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * scale);
    } else {
        font.setPixelSize(qRound(font.pixelSize() * scale));
    }
    font.setWeight(weight);
    return font;
}

QFont Font::sectionHeader() {
    return system(13, QFont::DemiBold);
}

QFont Font::rowTitle() {
    return system(14, QFont::Medium);
}

QFont Font::bodyText() {
    return system(13);
}

QFont Font::buttonLabel() {
    return system(13, QFont::Medium);
}

QFont Font::descriptionText() {
    return system(12);
}

QFont Font::headerTitle() {
    return system(16, QFont::DemiBold);
}

QFont Font::sheetTitle() {
    return system(18, QFont::DemiBold);
}

bool Color::isDark(const QPalette& palette) {
    // A palette counts as dark when its text is lighter than its window.
    return palette.color(QPalette::WindowText).lightness() > palette.color(QPalette::Window).lightness();
}

QColor Color::controlFill(const QPalette& palette) {
    return isDark(palette) ? QColor::fromRgbF(1, 1, 1, 0.07f) : palette.color(QPalette::Base);
}

QColor Color::controlBorder(const QPalette& palette) {
    return isDark(palette) ? QColor::fromRgbF(1, 1, 1, 0.06f) : QColor::fromRgbF(0, 0, 0, 0.12f);
}

QColor Color::subtleFill(const QPalette& palette) {
    return isDark(palette) ? QColor::fromRgbF(1, 1, 1, 0.06f) : QColor::fromRgbF(0, 0, 0, 0.05f);
}

QColor Color::windowBackground(const QPalette& palette) {
    // A dark palette gets a fixed dark grey instead of its own window colour.
    return isDark(palette) ? QColor(45, 45, 45) : palette.color(QPalette::Window);
}

QColor Color::warningFill(const QPalette& palette) {
    return withAlpha(SystemColor::orange(palette), 0.1);
}

QColor Color::separator(const QPalette& palette) {
    return isDark(palette) ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(0, 0, 0, 0.1f);
}

// --- SectionHeader

SectionHeader::SectionHeader(const QString& title, std::string icon, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)) {
    const QFont font = Font::sectionHeader();
    const int iconSize = QFontMetrics(font).height() - 2;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    symbol_ = new NamedSymbolView(icon_, iconSize, SystemColor::secondaryLabel, this);
    symbol_->setObjectName(QStringLiteral("icon"));
    label_ = new TintedLabel(SystemColor::secondaryLabel, font, this);
    label_->setObjectName(QStringLiteral("title"));
    label_->setText(title);
    layout->addWidget(symbol_);
    layout->addWidget(label_);
    layout->addStretch(1);
}

QString SectionHeader::title() const {
    return label_->text();
}

void SectionHeader::setTitle(const QString& title) {
    label_->setText(title);
}

void SectionHeader::addAccessory(QWidget* accessory) {
    accessory->setParent(this);
    // The accessory is added after the stretch, so it sits at the right end of the header.
    static_cast<QHBoxLayout*>(layout())->addWidget(accessory, 0, Qt::AlignVCenter);
}

// --- ControlBackgroundStyle

ControlBackgroundStyle::ControlBackgroundStyle(QWidget* parent)
    : QWidget(parent), content_(new QVBoxLayout(this)) {
    // The extra kShadowSpace at the bottom keeps content off the strip left below the card for the
    // light-mode shadow.
    setContentsMargins(kPadding, kPadding, kPadding, kPadding + kShadowSpace);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
}

QRectF ControlBackgroundStyle::cardRect() const {
    // The card stops kShadowSpace short of the widget's bottom, leaving that strip for the shadow.
    return QRectF(rect()).adjusted(0, 0, 0, -kShadowSpace);
}

void ControlBackgroundStyle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    auto rounded = [](const QRectF& rect, qreal radius) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        return path;
    };
    const QPainterPath shape = rounded(card, kCornerRadius);
    // The shadow appears only with a light palette. Its two fills are offset downward under the
    // card, so they show just below the card's lower edge.
    if (!Color::isDark(palette())) {
        // A soft shadow one point down: black at 6 %, spread over two points.
        painter.fillPath(rounded(card.adjusted(-0.5, 1.5, 0.5, 2.5), kCornerRadius + 1),
                         QColor::fromRgbF(0, 0, 0, 0.025f));
        painter.fillPath(rounded(card.adjusted(0, 1, 0, 1), kCornerRadius), QColor::fromRgbF(0, 0, 0, 0.06f));
    }
    painter.fillPath(shape, Color::controlFill(palette()));
    painter.setPen(QPen(Color::controlBorder(palette()), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a pixel, with a radius half a pixel smaller, so the 1-pixel stroke falls on
    // whole pixels just inside the card's edge.
    painter.drawPath(rounded(card.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5));
}

void ControlBackgroundStyle::changeEvent(QEvent* event) {
    // Colours are read from the palette at paint time, so a palette change needs only a repaint.
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

// --- FooterDescription

FooterDescription::FooterDescription(const QString& text, QWidget* parent)
    : TintedLabel(SystemColor::secondaryLabel, Font::descriptionText(), parent) {
    setWordWrap(true);
    // The 24-pixel top margin sets the footnote apart from what stands above it.
    setContentsMargins(0, 24, 0, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setDescription(text);
}

void FooterDescription::setDescription(const QString& text) {
    // Every description gets a leading asterisk, including one set later.
    setText(QStringLiteral("* ") + text);
}

// --- Divider

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::separator(palette()));
}

// --- SettingsSection

SettingsSection::SettingsSection(const QString& objectName, const QString& title, std::string icon,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    header_ = new SectionHeader(title, std::move(icon), this);
    card_ = new ControlBackgroundStyle(this);
    layout->addWidget(header_);
    layout->addWidget(card_);
}

QVBoxLayout* SettingsSection::cardLayout() const {
    return card_->contentLayout();
}

QHBoxLayout* SettingsSection::addRow() {
    // rows_ counts rows of both kinds, so a Divider goes between any two rows and never before the
    // first.
    if (rows_++ > 0) {
        card_->contentLayout()->addWidget(new Divider(card_));
    }
    auto* row = new QHBoxLayout();
    // Each row has 8 pixels above and below. The card's layout has no spacing, so these margins
    // and the dividers are what set the rows apart.
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(8);
    card_->contentLayout()->addLayout(row);
    return row;
}

void SettingsSection::addRowWidget(QWidget* row) {
    if (rows_++ > 0) {
        card_->contentLayout()->addWidget(new Divider(card_));
    }
    // Reparented so that the card owns the row from here on.
    row->setParent(card_);
    card_->contentLayout()->addWidget(row);
}

TintedLabel* rowTitle(const QString& text, QWidget* parent) {
    auto* label = new TintedLabel(nullptr, Font::rowTitle(), parent);
    label->setWordWrap(true);  // only when the row is too narrow for it
    label->setText(text);
    return label;
}

TintedLabel* rowDescription(const QString& text, QWidget* parent) {
    auto* label = new TintedLabel(SystemColor::secondaryLabel, Font::descriptionText(), parent);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

void addDescribedControl(QHBoxLayout* row, const QString& title, const QString& description, QWidget* control,
                         QWidget* parent) {
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(rowTitle(title, parent));
    column->addWidget(rowDescription(description, parent));
    // The text column takes stretch 1 and the control none, so extra width goes to the text and
    // the control stays at the right, centred vertically.
    row->addLayout(column, 1);
    row->addWidget(control, 0, Qt::AlignVCenter);
}

// Centres the symbol in a box of fixed width, so symbols of different widths leave the widgets
// next to them in line.
QWidget* framedSymbol(QWidget* symbol, int width, QWidget* parent) {
    auto* frame = new QWidget(parent);
    frame->setFixedWidth(width);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    symbol->setParent(frame);
    layout->addWidget(symbol, 0, Qt::AlignCenter);
    return frame;
}

}  // namespace lumenvale
