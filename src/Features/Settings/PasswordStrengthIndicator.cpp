/*
 * Shows a caption, the strength level's localized name tinted in that level's colour, and a row of
 * four rounded bars. setPassword rates the text through passwordStrength and calls refresh, which
 * sets both labels and repaints the bars. Bars holds no state of its own: on each paint it asks
 * its owner for barColor, so the number of filled bars always follows strength_.
 */
#include "Features/Settings/PasswordStrengthIndicator.h"

#include <QHBoxLayout>
#include <QPainter>

#include <string>

#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

// Each level maps to one system colour function. The return after the switch covers a value
// outside the enumerators and gives red, like veryWeak.
ColorFunction colorOf(PasswordStrength strength) {
    switch (strength) {
        case PasswordStrength::veryWeak:
            return SystemColor::red;
        case PasswordStrength::weak:
            return SystemColor::orange;
        case PasswordStrength::fair:
            return SystemColor::yellow;
        case PasswordStrength::good:
            return SystemColor::blue;
        case PasswordStrength::strong:
            return SystemColor::green;
    }
    return SystemColor::red;
}

}  // namespace

class PasswordStrengthIndicator::Bars : public QWidget {
public:
    explicit Bars(PasswordStrengthIndicator* owner) : QWidget(owner), owner_(owner) {
        // Four 20-pixel bars with three 2-pixel gaps make 86 by 4 pixels.
        setFixedSize(4 * 20 + 3 * 2, 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
            painter.setBrush(owner_->barColor(i));
            // Bar i starts at i * 22 (20 wide plus a 2-pixel gap), so the last bar ends at 86, the
            // fixed width.
            painter.drawRoundedRect(QRectF(i * 22, 0, 20, 4), 2, 2);
        }
    }

private:
    // Bars is created as a child of its owner, so the owner outlives it and the pointer stays
    // valid while painting.
    PasswordStrengthIndicator* owner_;
};

PasswordStrengthIndicator::PasswordStrengthIndicator(const QString& password, QWidget* parent)
    : QWidget(parent),
      caption_(new TintedLabel(SystemColor::secondaryLabel, Font::system(12), this)),
      level_(new TintedLabel(SystemColor::red, Font::system(12, QFont::Medium), this)),
      bars_(new Bars(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    row->addWidget(caption_, 0, Qt::AlignVCenter);
    row->addWidget(level_, 0, Qt::AlignVCenter);
    row->addWidget(bars_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setPassword(password);
}

void PasswordStrengthIndicator::setPassword(const QString& password) {
    strength_ = passwordStrength(password.toStdString());
    refresh();
}

QString PasswordStrengthIndicator::strengthLabel() const {
    return toQString(localized(strengthKey(strength_)));
}

QColor PasswordStrengthIndicator::strengthColor() const {
    return colorOf(strength_)(palette());
}

QColor PasswordStrengthIndicator::barColor(int index) const {
    // Bars below strengthLevel take the level's colour, the rest are gray at 30% alpha. With a
    // level of 2, bars 0 and 1 are coloured and bars 2 and 3 are gray.
    return index < strengthLevel(strength_) ? strengthColor() : withAlpha(SystemColor::gray(palette()), 0.3);
}

void PasswordStrengthIndicator::refresh() {
    caption_->setText(toQString(localized("credential.password.strength")));
    level_->setText(strengthLabel());
    // The colour function is passed rather than a resolved colour, unlike strengthColor, which
    // resolves it against the widget's current palette.
    level_->setTint(colorOf(strength_));
    bars_->update();
}

}  // namespace lumenvale
