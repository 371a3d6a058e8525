/*
 * Builds the settings section with the colour-opacity and video-opacity switches, and keeps it in
 * step with the store in both directions. A click on a switch sends a settings change through
 * `sendSettingsChange`. The store observer calls `render` only when one of the three settings it
 * shows changes. The language observer calls `retranslate`, which sets every text and then calls
 * `render`. All widgets exist before the connections and observers are set up, because `render`
 * and `retranslate` use each of them.
 */
#include "App/OpacityControlSection.h"

#include <QVBoxLayout>

#include "Components/Dimming.h"
#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Components/ToggleSwitch.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

OpacityControlSection::OpacityControlSection(Store<AppFeature>& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    auto* section = SettingsRows::column(this, 12);
    header_ = new SectionHeader(QString(), "slider.horizontal.below.square.and.square.filled", this);
    section->addWidget(header_);
    auto* card = new ControlBackgroundStyle(this);
    section->addWidget(card);
    auto* rows = card->contentLayout();

    // The colour switch sits in a plain row; the video switch gets its own block, so the dimming
    // and the note apply to that block alone.
    color_ = SettingsRows::switchRow(true, 8, card);
    color_.toggle->setObjectName("colorControlSwitch");
    rows->addWidget(color_.row);
    rows->addWidget(new Divider(card));

    videoBlock_ = new QWidget(card);
    videoBlock_->setObjectName("videoBlock");
    auto* block = SettingsRows::column(videoBlock_, 8);
    block->setContentsMargins(0, 8, 0, 8);
    video_ = SettingsRows::switchRow(true, 0, videoBlock_);
    video_.toggle->setObjectName("videoControlSwitch");
    block->addWidget(video_.row);
    videoNote_ = SettingsRows::text(11, QFont::Normal, SystemColor::orange, videoBlock_);
    videoNote_->setObjectName("videoNotEnabled");
    videoNote_->setWordWrap(true);
    block->addWidget(videoNote_);
    rows->addWidget(videoBlock_);
    rows->addWidget(new Divider(card));

    hint_ = rowDescription(QString(), card);
    hint_->setContentsMargins(0, 8, 0, 8);
    rows->addWidget(hint_);

    // `clicked` is emitted only for the user's own clicks, not for `setChecked` in `render`, so
    // showing the stored value never sends a change back to the store.
    connect(color_.toggle, &QAbstractButton::clicked, this, [this](bool on) {
        sendSettingsChange(store_, [on](SettingsState& s) { s.allowColorOpacityControl = on; });
    });
    connect(video_.toggle, &QAbstractButton::clicked, this, [this](bool on) {
        sendSettingsChange(store_, [on](SettingsState& s) { s.allowVideoOpacityControl = on; });
    });
    // The observer compares the previous and current settings, so a change to any other setting
    // leaves these switches alone. The token is kept in a member so the observation lasts as long
    // as the section.
    observation_ = store_.observe([this](const AppFeature::State& previous,
                                         const AppFeature::State& current) {
        const SettingsState& a = previous.settings;
        const SettingsState& b = current.settings;
        if (a.allowColorOpacityControl != b.allowColorOpacityControl ||
            a.allowVideoOpacityControl != b.allowVideoOpacityControl || a.videoEnabled != b.videoEnabled) {
            render();
        }
    });
    languageObservation_ = observeLanguage(this, [this] { retranslate(); });
    // This first call both fills the texts and, through `render`, shows the current settings.
    retranslate();
}

void OpacityControlSection::render() {
    const SettingsState& settings = store_.state().settings;
    color_.toggle->setChecked(settings.allowColorOpacityControl);
    video_.toggle->setChecked(settings.allowVideoOpacityControl);
    // Only the enabled state depends on `videoEnabled`; the checked state still shows the stored
    // value.
    video_.toggle->setEnabled(settings.videoEnabled);
    videoNote_->setVisible(!settings.videoEnabled);
    // The opacity applies to the whole block, so the note is dimmed to 0.6 along with the switch.
    setWidgetOpacity(videoBlock_, settings.videoEnabled ? 1.0 : 0.6);
}

void OpacityControlSection::retranslate() {
    header_->setTitle(toQString(localized("settings.opacity")));
    color_.title->setText(toQString(localized("settings.opacity.colorControl")));
    color_.description->setText(toQString(localized("settings.opacity.colorControlDesc")));
    video_.title->setText(toQString(localized("settings.opacity.videoControl")));
    video_.description->setText(toQString(localized("settings.opacity.videoControlDesc")));
    videoNote_->setText(toQString(localized("settings.opacity.videoNotEnabled")));
    hint_->setText(toQString(localized("settings.opacity.hint")));
    render();
}

}  // namespace lumenvale
