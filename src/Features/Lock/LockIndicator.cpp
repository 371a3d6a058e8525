/*
 * Builds and keeps current the indicator's capsules from a LockIndicatorModel. build() makes the
 * widget tree for the model and current language and is run again on each language change; it then
 * fills the texts and starts two self-renewing timer chains, one on the wall clock's whole seconds
 * for the time of day and one on the model's timeline for the elapsed and remaining times. Every
 * scheduled tick holds a weak pointer to alive_, which build() replaces, so ticks meant for a
 * discarded tree do nothing.
 */
#include "Features/Lock/LockIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

#include "Features/Lock/LockSymbols.h"
#include "Features/Lock/OverlayStyle.h"
#include "Models/AppLanguage.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

QColor white(double alpha) {
    QColor color(Qt::white);
    color.setAlphaF(alpha);
    return color;
}

// The default family is kept unless monospaced; the TypeWriter hint lets Qt pick a fixed-pitch
// face when no family called monospace exists.
QFont systemFont(int pixelSize, bool monospaced = false, QFont::Weight weight = QFont::Normal) {
    QFont font;
    if (monospaced) {
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::TypeWriter);
    }
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel* makeLabel(QWidget* parent, const QFont& font, const QColor& color) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void setLabelColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

const QColor LockIndicator::kRed(255, 59, 48);
const QColor LockIndicator::kOrange(255, 149, 0);
const QColor LockIndicator::kGrey(142, 142, 147);

// A row of a symbol and texts on a translucent capsule with a soft shadow, which it paints in a margin of
// its own.
class LockIndicator::Capsule : public QWidget {
public:
    // Room for the shadow, which falls downwards; the capsules' visible gap is the bottom plus the top room.
    static constexpr QMargins kShadowRoom{3, 2, 3, 4};

    // The row's margins are the padding plus the shadow room, so the content sits inside the
    // painted shape; e.g. the standard 12,6,12,6 padding becomes 15,8,15,10.
    Capsule(QWidget* parent, int spacing, QMargins margins, double shadowAlpha, int shadowRadius,
            int shadowOffset)
        : QWidget(parent),
          row_(new QHBoxLayout(this)),
          shadowAlpha_(shadowAlpha),
          shadowRadius_(shadowRadius),
          shadowOffset_(shadowOffset) {
        row_->setSpacing(spacing);
        row_->setContentsMargins(margins + kShadowRoom);
        row_->setAlignment(Qt::AlignVCenter);
    }
    QHBoxLayout* row() const { return row_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The shape is the widget minus the shadow room, inset by half a pixel on each side; a
        // radius of half its height gives fully rounded ends.
        const QRectF shape = QRectF(rect().marginsRemoved(kShadowRoom)).adjusted(0.5, 0.5, -0.5, -0.5);
        // The shadow goes first so the material painted after it lies on top.
        paintSoftShadow(painter, shape, shape.height() / 2, shadowRadius_, shadowOffset_, shadowAlpha_);
        paintMaterial(painter, shape, shape.height() / 2);
    }

private:
    QHBoxLayout* row_;
    double shadowAlpha_;
    int shadowRadius_;
    int shadowOffset_;
};

LockIndicator::LockIndicator(LockIndicatorModel model, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), dependencies_(std::move(dependencies)) {
    // Clicks pass through the indicator to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    build();
    if (dependencies_.localization) {
        languageObserver_ = dependencies_.localization->observe([this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired()) {
                build();
            }
        });
    }
}

LockIndicator::~LockIndicator() = default;

void LockIndicator::build() {
    // A new language rebuilds everything, like a new identity would.
    alive_ = std::make_shared<bool>(true);
    // Deleting the direct child widgets takes their own children with them; the old layout must go
    // too, since a widget accepts a new layout only when it has none.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    delete layout();
    // Cleared so that capsules the new model does not show read as absent in the refresh and
    // getter methods.
    clockCapsule_ = elapsedCapsule_ = statusCapsule_ = remainingCapsule_ = nullptr;
    clockLabel_ = clockTime_ = elapsedTime_ = remainingTime_ = nullptr;
    remainingSymbol_ = nullptr;

    const AppLanguage language =
        dependencies_.localization ? dependencies_.localization->currentLanguage() : AppLanguage::english;
    // The locale is named by the language's raw value, English without a localization manager; it
    // formats the clock's short time.
    locale_ = QLocale(qt(std::string(rawValue(language))));
    setLocale(locale_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The capsules' shadow room already makes their 6-pixel gap.
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop | Qt::AlignRight);
    const QMargins standard(12, 6, 12, 6);

    // Capsules stack top to bottom, each aligned right: the clock, then the middle capsule, then
    // the remaining time.
    if (model_.showsClockCapsule()) {
        clockCapsule_ = new Capsule(this, 6, standard, 0.2, 4, 2);
        clockCapsule_->row()->addWidget(new LockSymbolView(LockSymbol::clock, 11, white(0.6), clockCapsule_));
        clockLabel_ = makeLabel(clockCapsule_, systemFont(11), white(0.6));
        // The manager's text for the key when there is a manager, else the free localized()
        // lookup.
        clockLabel_->setText(qt(dependencies_.localization
                                    ? dependencies_.localization->text("lockIndicator.elapsedTime")
                                    : localized("lockIndicator.elapsedTime")));
        clockCapsule_->row()->addWidget(clockLabel_);
        clockTime_ = makeLabel(clockCapsule_, systemFont(12), white(0.8));
        clockCapsule_->row()->addWidget(clockTime_);
        column->addWidget(clockCapsule_, 0, Qt::AlignRight);
    }
    switch (model_.middleCapsule()) {
        case LockIndicatorModel::Middle::elapsed:
            elapsedCapsule_ = new Capsule(this, 6, standard, 0.2, 4, 2);
            elapsedCapsule_->row()->addWidget(
                new LockSymbolView(LockSymbol::lockFill, 12, kRed, elapsedCapsule_));
            elapsedTime_ = makeLabel(elapsedCapsule_, systemFont(12, true), white(0.8));
            elapsedCapsule_->row()->addWidget(elapsedTime_);
            column->addWidget(elapsedCapsule_, 0, Qt::AlignRight);
            break;
        case LockIndicatorModel::Middle::status:
            // The status capsule holds only an icon: a red filled lock while locked, a grey open
            // lock otherwise.
            statusCapsule_ = new Capsule(this, 6, standard, 0.2, 4, 2);
            statusCapsule_->row()->addWidget(
                model_.isLocked ? new LockSymbolView(LockSymbol::lockFill, 14, kRed, statusCapsule_)
                                : new LockSymbolView(LockSymbol::lockOpen, 14, kGrey, statusCapsule_));
            column->addWidget(statusCapsule_, 0, Qt::AlignRight);
            break;
        case LockIndicatorModel::Middle::none:
            break;
    }
    if (model_.showsRemainingCapsule()) {
        remainingCapsule_ = new Capsule(this, 4, QMargins(10, 4, 10, 4), 0.3, 3, 1);
        remainingSymbol_ = new LockSymbolView(LockSymbol::timer, 10, kOrange, remainingCapsule_);
        remainingCapsule_->row()->addWidget(remainingSymbol_);
        remainingTime_ = makeLabel(remainingCapsule_, systemFont(14, true, QFont::Bold), kOrange);
        remainingCapsule_->row()->addWidget(remainingTime_);
        column->addWidget(remainingCapsule_, 0, Qt::AlignRight);
    }
    // The texts are filled at once so no label waits empty for the first tick; then both timer
    // chains start.
    refreshClock();
    refreshTimeline();
    scheduleClock();
    scheduleTimeline();
}

void LockIndicator::refreshClock() {
    if (!clockTime_) {
        return;
    }
    const auto now = dependencies_.date();
    // The wall time goes through milliseconds since the epoch; QDateTime reads it as local time,
    // so the clock follows the system time zone.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    clockTime_->setText(locale_.toString(local.time(), QLocale::ShortFormat));
}

void LockIndicator::refreshTimeline() {
    const auto now = dependencies_.date();
    if (elapsedTime_) {
        elapsedTime_->setText(qt(LockIndicatorModel::formatDuration(model_.elapsedSeconds(now))));
    }
    if (remainingCapsule_) {
        const double remaining = model_.remainingSeconds(now);
        // Once nothing remains the capsule is hidden and its text cleared, so remainingText()
        // reads empty.
        remainingCapsule_->setVisible(remaining > 0);
        // Red below 60 seconds: e.g. 59.0 remaining gives kRed, 60.0 keeps kOrange.
        remainingColor_ =
            LockIndicatorModel::toneFor(remaining) == LockIndicatorModel::Tone::red ? kRed : kOrange;
        remainingTime_->setText(remaining > 0 ? qt(LockIndicatorModel::formatDuration(remaining))
                                              : QString());
        setLabelColor(remainingTime_, remainingColor_);
        remainingSymbol_->setSymbol(LockSymbol::timer, remainingColor_);
    }
}

void LockIndicator::at(std::chrono::system_clock::time_point wallTime, std::function<void()> work) {
    // The delay is clamped between 1 ms and 1 s: a target already past fires after 1 ms, one more
    // than a second away runs the work after a second and the work then reschedules; a target 250
    // ms ahead waits 250 ms.
    const auto delay = std::clamp<Duration>(wallTime - dependencies_.date(), std::chrono::milliseconds(1),
                                            std::chrono::seconds(1));
    // The delay is measured on the wall clock but added to the injected Clock's own now(), so the
    // two need not share an epoch.
    dependencies_.clock->scheduleAt(dependencies_.clock->now() + delay,
                                    [alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
                                        if (!alive.expired()) {
                                            work();
                                        }
                                    });
}

void LockIndicator::scheduleClock() {
    // Without a Clock nothing is scheduled and the text stays as built.
    if (!clockTime_ || !dependencies_.clock) {
        return;
    }
    // Each tick refreshes and schedules the next, so the chain runs until a rebuild or the
    // widget's destruction expires alive_.
    at(nextWholeSecond(dependencies_.date()), [this] {
        refreshClock();
        scheduleClock();
    });
}

void LockIndicator::scheduleTimeline() {
    if ((!elapsedTime_ && !remainingCapsule_) || !dependencies_.clock) {
        return;
    }
    // Ticks fall on the lock's start plus whole seconds, not on the wall clock's seconds, so the
    // timers count from the moment the lock began.
    at(model_.nextEntryAfter(dependencies_.date()), [this] {
        refreshTimeline();
        scheduleTimeline();
    });
}

QString LockIndicator::clockText() const {
    return clockTime_ ? clockTime_->text() : QString();
}

QString LockIndicator::elapsedText() const {
    return elapsedTime_ ? elapsedTime_->text() : QString();
}

QString LockIndicator::remainingText() const {
    // remainingTime_ exists only with remainingCapsule_; isHidden() reflects the explicit hide
    // even while the indicator itself is not shown.
    return remainingTime_ && !remainingCapsule_->isHidden() ? remainingTime_->text() : QString();
}

QColor LockIndicator::remainingColor() const {
    return remainingColor_;
}

bool LockIndicator::showsStatus() const {
    return statusCapsule_ != nullptr;
}

}  // namespace lumenvale
