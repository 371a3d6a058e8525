/*
 * Builds the lock-hint settings card: a switch, a text field and a reset button, each of which
 * sends a settings change to the store. A store observer calls render when the show flag or the
 * text changes. render pushes both values back into the widgets and reveals or hides the content.
 * retranslate sets every label and then renders.
 */
#include "App/HintTextSection.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Components/Reveal.h"
#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Components/ToggleSwitch.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

// A text-only button in the accent colour.
class PlainTextButton : public QPushButton {
public:
    // The button is flat and not auto-default, and paintEvent draws only its text, so no button
    // frame appears.
    explicit PlainTextButton(QWidget* parent) : QPushButton(parent) {
        setFont(Font::descriptionText());
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        setAutoDefault(false);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // The size is the text's width and line height, each plus 4 points: a 60 by 16 text gives
        // a 64 by 20 hint.
        return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor color = SystemColor::accent(palette());
        if (isDown()) {
            // A pressed button draws its accent colour darker; this is its only pressed feedback.
            color = color.darker(130);
        }
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

HintTextSection::HintTextSection(Store<AppFeature>& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* section = SettingsRows::column(this, 12);
    header_ = new SectionHeader(QString(), "text.bubble", this);
    section->addWidget(header_);
    auto* card = new ControlBackgroundStyle(this);
    card->contentLayout()->setSpacing(12);
    section->addWidget(card);

    show_ = SettingsRows::switchRow(false, 0, card);
    show_.toggle->setObjectName("showHintSwitch");
    card->contentLayout()->addWidget(show_.row);

    content_ = new QWidget(card);
    content_->setObjectName("hintContent");
    auto* content = SettingsRows::column(content_, 8);
    contentTitle_ = rowTitle(QString(), content_);
    content->addWidget(contentTitle_);
    field_ = new QLineEdit(content_);
    field_->setObjectName("hintField");
    field_->setFont(Font::bodyText());
    field_->setMaxLength(32767);
    content->addWidget(field_);
    auto* resetRow = new QHBoxLayout();
    resetRow->addStretch(1);
    resetButton_ = new PlainTextButton(content_);
    resetButton_->setObjectName("resetButton");
    resetRow->addWidget(resetButton_);
    content->addLayout(resetRow);
    card->contentLayout()->addWidget(content_);

    connect(show_.toggle, &QAbstractButton::clicked, this, [this](bool on) {
        sendSettingsChange(store_, [on](SettingsState& s) { s.showLockHintText = on; });
    });
    // textEdited fires for typing only, not for setText in render, so each keystroke sends the
    // text without render's own updates echoing back.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        sendSettingsChange(store_,
                           [text = text.toStdString()](SettingsState& s) { s.customLockHintText = text; });
    });
    // The reset stores the default text of the language current at the click; a later language
    // change does not update the stored text.
    connect(resetButton_, &QPushButton::clicked, this, [this] {
        sendSettingsChange(
            store_, [](SettingsState& s) { s.customLockHintText = localized("settings.hintText.default"); });
    });
    observation_ =
        store_.observe([this](const AppFeature::State& previous, const AppFeature::State& current) {
            if (previous.settings.showLockHintText != current.settings.showLockHintText ||
                previous.settings.customLockHintText != current.settings.customLockHintText) {
                render();
            }
        });
    languageObservation_ = observeLanguage(this, [this] { retranslate(); });
    // The content's starting visibility is set straight from the store before retranslate performs
    // the first render.
    content_->setVisible(store_.state().settings.showLockHintText);
    retranslate();
}

void HintTextSection::render() {
    const SettingsState& settings = store_.state().settings;
    show_.toggle->setChecked(settings.showLockHintText);
    setRevealed(content_, settings.showLockHintText, Reveal::fadeAndSlideFromTop, 200);
    const QString text = toQString(settings.customLockHintText);
    // The field is set only when its text differs. The observer renders after every sent edit, and
    // setText would move the cursor to the end while the user types.
    if (field_->text() != text) {
        field_->setText(text);
    }
}

void HintTextSection::retranslate() {
    header_->setTitle(toQString(localized("settings.hintText")));
    show_.title->setText(toQString(localized("settings.hintText.showHint")));
    contentTitle_->setText(toQString(localized("settings.hintText.content")));
    field_->setPlaceholderText(toQString(localized("settings.hintText.placeholder")));
    resetButton_->setText(toQString(localized("settings.hintText.resetDefault")));
    // The new label changes sizeHint, so the layout is told to query the size again.
    resetButton_->updateGeometry();
    render();
}

}  // namespace lumenvale
