/*
 * A field and a button that show a stored key combination and record a replacement. Starting a
 * recording creates a Monitor, an event filter on the whole application. isRecording is simply
 * whether that Monitor exists, and destroying it removes the filter. The filter passes key presses
 * aimed at this control's window to recordKeyPress. That turns the native X keycode and state into
 * a key position and modifier bits, writes both bindings and ends the recording. render relabels
 * the field and button from the recording state, or from the bound values, in the current
 * language.
 */
#include "Components/HotkeyRecorderView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWindow>

#include "Clients/X11KeyPositions.h"
#include "Clients/X11Keysyms.h"
#include "Clients/X11TapEventTranslation.h"
#include "Components/LanguageObservation.h"
#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/SystemColor.h"
#include "Components/ToQString.h"
#include "Models/HotkeyDisplay.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

// Only these four bits survive a recorded press; every other X state bit is masked away.
constexpr std::uint64_t kRecordedModifiers =
    hotkeyControlFlag | hotkeyOptionFlag | hotkeyCommandFlag | hotkeyShiftFlag;

}  // namespace

// The combination, or the recording prompt, in a rounded field.
class HotkeyRecorderView::Field : public QWidget {
public:
    explicit Field(QWidget* parent) : QWidget(parent) {
        // The system fixed-width font, sized to match body text.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(Font::bodyText().pointSizeF());
        setFont(mono);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void show(const QString& text, bool recording) {
        text_ = text;
        recording_ = recording;
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Width is the text plus 10 on each side, at least 100; height is one line plus 5 above
        // and below, matching the text rectangle in paintEvent.
        return {std::max(100, metrics.horizontalAdvance(text_) + 20), metrics.height() + 10};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A thicker outline while recording; the box is inset by half of it so the stroke stays
        // inside.
        const qreal line = recording_ ? 1.5 : 1.0;
        const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        QColor accent = SystemColor::accent(palette());
        QColor fill = accent;
        // While recording, the field is filled with the accent colour at 15% alpha and outlined in
        // the full accent colour.
        fill.setAlphaF(0.15f);
        painter.fillPath(shape, recording_ ? fill : Color::subtleFill(palette()));
        painter.strokePath(shape, QPen(recording_ ? accent : Color::controlBorder(palette()), line));
        painter.setPen(recording_ ? SystemColor::secondaryLabel(palette())
                                  : palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(10, 5, -10, -5), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    bool recording_ = false;
};

// Installed on the application while a recording runs, removed when it is destroyed. It takes the key
// presses aimed at the recorder's window, before that window's widgets and shortcuts see them.
class HotkeyRecorderView::Monitor : public QObject {
public:
    // On qApp the filter sees events before their target widgets; the destructor removes it, so
    // resetting monitor_ ends all interception.
    explicit Monitor(HotkeyRecorderView* view) : view_(view) { qApp->installEventFilter(this); }
    ~Monitor() override { qApp->removeEventFilter(this); }
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) {
            return false;
        }
        // Events for the process's other windows pass on untouched.
        if (!isAimedAtOurWindow(watched)) {
            return false;
        }
        if (type == QEvent::ShortcutOverride) {
            // Accepting ShortcutOverride stops any shortcut from taking the key, so the KeyPress
            // follows.
            event->accept();  // no shortcut fires: the key press comes to us instead
            return true;
        }
        // Returning true keeps the press from the window's own widgets, even when recordKeyPress
        // ignores it.
        view_->recordKeyPress(static_cast<const QKeyEvent&>(*event));
        return true;
    }

private:
    bool isAimedAtOurWindow(QObject* watched) const {
        const QWidget* ours = view_->window();
        // A press may be delivered to a widget or to the window's QWindow, so both are matched
        // against this control's top-level window.
        if (const auto* widget = qobject_cast<const QWidget*>(watched)) {
            return widget->window() == ours;
        }
        if (const auto* window = qobject_cast<const QWindow*>(watched)) {
            return ours->windowHandle() == window;
        }
        return false;
    }

    HotkeyRecorderView* view_;
};

HotkeyRecorderView::HotkeyRecorderView(Binding<std::int64_t> keyCode, Binding<std::uint64_t> modifierFlags,
                                       QWidget* parent)
    : QWidget(parent), keyCode_(std::move(keyCode)), modifierFlags_(std::move(modifierFlags)) {
    field_ = new Field(this);
    field_->setObjectName("combination");
    // The button's text is set by render.
    button_ = new StyledButton(QString(), StyledButton::Style::bordered, QMargins(10, 2, 10, 2), this);
    button_->setObjectName("recordButton");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(field_, 0, Qt::AlignVCenter);
    layout->addWidget(button_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    connect(button_, &QPushButton::clicked, this, &HotkeyRecorderView::toggleRecording);
    // On a language change the queued callback ends any recording and relabels both parts.
    languageObservation_ = observeLanguage(this, [this] {
        stopRecording();
        render();
    });
    render();
}

HotkeyRecorderView::~HotkeyRecorderView() = default;

void HotkeyRecorderView::toggleRecording() {
    if (isRecording()) {
        stopRecording();
    } else {
        startRecording();
    }
}

void HotkeyRecorderView::startRecording() {
    monitor_ = std::make_unique<Monitor>(this);
    render();
}

void HotkeyRecorderView::stopRecording() {
    // Stopping when no recording runs returns here without re-rendering; hide, deactivation and
    // language changes all call this.
    if (!monitor_) {
        return;
    }
    monitor_.reset();
    render();
}

void HotkeyRecorderView::refresh() {
    render();
}

QString HotkeyRecorderView::fieldText() const {
    return field_->text();
}

void HotkeyRecorderView::recordKeyPress(const QKeyEvent& event) {
    // As the event tap reads the same key: its position from the X keycode through the one key table, the
    // modifiers from the X state before the key, and a modifier key told by its keysym. A held key comes as
    // new presses, which record like the first.
    const auto code = virtualKeyCodeForX11Keycode(event.nativeScanCode());
    const std::uint64_t flags =
        tapFlagsFromX11State(static_cast<std::uint16_t>(event.nativeModifiers())) & kRecordedModifiers;
    // Ignored presses: a key missing from the table, a modifier key itself (Control alone waits
    // for the main key), or no recorded modifier held. A plain A with no modifier is swallowed and
    // dropped.
    if (!code || modifierFlagForKeysym(event.nativeVirtualKey()) != 0 || flags == 0) {
        return;  // taken, and the recording goes on
    }
    // A setter may destroy this view, so each later step first checks that it still exists.
    QPointer<HotkeyRecorderView> self(this);
    keyCode_.set(*code);
    if (self) {
        modifierFlags_.set(flags);
    }
    if (self) {
        stopRecording();
    }
}

void HotkeyRecorderView::render() {
    const bool recording = isRecording();
    if (recording) {
        field_->show(toQString(localized("settings.emergencyHotkey.recording")), true);
        button_->setText(toQString(localized("credential.cancel")));
    } else {
        // Outside a recording, the field shows the bound combination as display text.
        field_->show(toQString(hotkeyDisplayText(modifierFlags_.get(), keyCode_.get())), false);
        button_->setText(toQString(localized("settings.videoSettings.change")));
    }
    // The two button labels differ in length, so the layout is told the size hint changed.
    button_->updateGeometry();
}

void HotkeyRecorderView::hideEvent(QHideEvent* event) {
    stopRecording();
    QWidget::hideEvent(event);
}

bool HotkeyRecorderView::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) {
        stopRecording();  // keys go to another window now; none may be taken for this one later
    }
    return QWidget::event(event);
}

}  // namespace lumenvale
