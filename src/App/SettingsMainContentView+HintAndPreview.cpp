// The hint-text section (whether the lock screen shows its hint, and the text) and the preview of the lock
// screen's colour, background and hint.

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/LockScreenPreview.h"
#include "App/SettingsMainContentView.h"
#include "Components/Reveal.h"
#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"
#include "Components/ToQString.h"
#include "Components/ToggleSwitch.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

// Builds the hint-text card and the preview block. The hint card holds a switch bound to
// showLockHintText, a line edit that writes customLockHintText on each user edit, and a reset
// button that writes the current language's default text. Its follow callback reveals or hides the
// text block with an animation and copies the stored text back into the field. The preview block
// passes the settings record to a LockScreenPreview on each callback. kRevealMs is the reveal
// animation's length in milliseconds.
constexpr int kRevealMs = 200;

// A text-only button in the accent colour.
class PlainTextButton : public QPushButton {
public:
    // It is flat and not auto-default, so it is never made a dialog's default button; paintEvent
    // below draws only the text.
    PlainTextButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setFont(Font::descriptionText());
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        setAutoDefault(false);
    }
    QSize sizeHint() const override {
        // The text's advance and height plus 4 pixels each. For example, text 60 wide and 16 tall
        // gives 64 by 20.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor color = SystemColor::accent(palette());
        if (isDown()) {
            // While pressed, darker(130) divides the colour's value by 1.3.
            color = color.darker(130);
        }
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

QWidget* SettingsMainContentView::hintTextSection() {
    auto* section = new SettingsSection(QStringLiteral("hintTextSection"),
                                        toQString(localized("settings.hintText")), "text.bubble");
    QWidget* card = section->card();
    section->cardLayout()->setSpacing(12);

    auto* showRow = new QHBoxLayout();
    showRow->addWidget(rowTitle(toQString(localized("settings.hintText.showHint")), card), 1);
    showRow->addWidget(settingSwitch("showHintSwitch", &SettingsState::showLockHintText, card), 0,
                       Qt::AlignVCenter);
    section->cardLayout()->addLayout(showRow);

    // The text, sent whole on every edit; empty stands for the default text of the interface language.
    auto* content = new QWidget(card);
    content->setObjectName(QStringLiteral("hintContent"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(8);
    contentLayout->addWidget(rowTitle(toQString(localized("settings.hintText.content")), content));
    auto* field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("hintField"));
    field->setFont(Font::bodyText());
    // 32767 is also QLineEdit's default maximum length.
    field->setMaxLength(32767);
    field->setPlaceholderText(toQString(localized("settings.hintText.placeholder")));
    contentLayout->addWidget(field);
    auto* resetRow = new QHBoxLayout();
    resetRow->addStretch(1);
    auto* reset = new PlainTextButton(toQString(localized("settings.hintText.resetDefault")), content);
    reset->setObjectName(QStringLiteral("resetButton"));
    resetRow->addWidget(reset);
    contentLayout->addLayout(resetRow);
    section->cardLayout()->addWidget(content);

    // textEdited fires only on user edits, not on setText, so the follow callback's setText below
    // sends no write back.
    connect(field, &QLineEdit::textEdited, this,
            [this](const QString& text) { write(&SettingsState::customLockHintText, text.toStdString()); });
    // The default of the language current now, which from then on is the user's own text.
    connect(reset, &QPushButton::clicked, this,
            [this] { write(&SettingsState::customLockHintText, localized("settings.hintText.default")); });
    // The initial visibility is set without animation, so the first callback already finds the
    // content matching and does not start a reveal.
    content->setVisible(store_.state().settings.showLockHintText);
    follow([content, field](const AppFeature::State& state) {
        const bool shown = state.settings.showLockHintText;
        // isHidden() equal to shown means the widget is out of step, for example shown is true
        // while it is hidden. Only then does the reveal run, so repeated callbacks with the same
        // value do not restart it.
        if (content->isHidden() == shown) {
            setRevealed(content, shown, Reveal::fadeAndSlideFromTop, kRevealMs);
        }
        const QString text = toQString(state.settings.customLockHintText);
        // The comparison skips setText when the user's own edit comes back through the store,
        // since setText would move the cursor to the end.
        if (field->text() != text) {
            field->setText(text);
        }
    });
    return section;
}

QWidget* SettingsMainContentView::previewSection() {
    // A header above the picture, without a card.
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("previewSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    // It uses SettingsSection's spacing constant, so this uncarded block spaces its header like
    // the carded sections.
    layout->setSpacing(SettingsSection::kSpacing);
    layout->addWidget(new SectionHeader(toQString(localized("settings.preview")), "eye", section));
    auto* preview = new LockScreenPreview(store_.dependencies(), section);
    preview->setObjectName(QStringLiteral("lockScreenPreview"));
    layout->addWidget(preview);
    // present receives the whole settings record on every callback.
    follow([preview](const AppFeature::State& state) { preview->present(state.settings); });
    return section;
}

}  // namespace lumenvale
