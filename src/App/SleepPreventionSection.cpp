/*
 * Builds the sleep-prevention section: a header with an on/off switch, and a card holding one
 * choice row per condition, a duration picker and a description. Every control writes through
 * sendSettingsChange and does not change its own look on click. A store observer calls render when
 * any of the three sleep fields changes, so the widgets follow the store. Language changes run
 * retranslate, which rebuilds every text, including the picker's items, and then renders.
 */
#include "App/SleepPreventionSection.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "App/SettingsRows.h"
#include "Components/ChoiceRow.h"
#include "Components/Dimming.h"
#include "Components/StyleTokens.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Components/ToggleSwitch.h"
#include "Models/SleepPreventionCondition.h"
#include "Models/SleepPreventionDuration.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

// Both lists are in case order. Condition row i and picker item i stand for element i of these
// lists.
constexpr auto kConditions = allCases<SleepPreventionCondition>();
constexpr auto kDurations = allCases<SleepPreventionDuration>();

}  // namespace

SleepPreventionSection::SleepPreventionSection(Store<AppFeature>& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    auto* section = SettingsRows::column(this, 12);
    auto* headerRow = new QHBoxLayout();
    headerRow->setSpacing(8);
    header_ = new SectionHeader(QString(), "moon.zzz", this);
    toggle_ = new ToggleSwitch(this);
    toggle_->setObjectName("sleepPreventionSwitch");
    headerRow->addWidget(header_, 1);
    headerRow->addWidget(toggle_, 0, Qt::AlignVCenter);
    section->addLayout(headerRow);

    card_ = new ControlBackgroundStyle(this);
    card_->setObjectName("sleepCard");
    card_->contentLayout()->setSpacing(16);
    section->addWidget(card_);

    // Built without a host widget, then added into the card's layout below.
    auto* condition = SettingsRows::column(nullptr, 8);
    conditionTitle_ = rowTitle(QString(), card_);
    condition->addWidget(conditionTitle_);
    auto* choices = SettingsRows::column(nullptr, 10);
    for (const SleepPreventionCondition value : kConditions) {
        auto* row = new ChoiceRow(16, 10, Qt::AlignVCenter, card_);
        row->setObjectName(QString("condition-") + toQString(rawValue(value)));
        auto* label = rowTitle(QString(), row);
        row->contentLayout()->addWidget(label);
        row->contentLayout()->addStretch(1);
        choices->addWidget(row);
        // Each pair keeps the row for marking and its label for retranslation, in the same order
        // as kConditions.
        conditionRows_.emplace_back(row, label);
        // Each row's value is captured by copy, so every row sends its own condition.
        connect(row, &ChoiceRow::clicked, this, [this, value] {
            sendSettingsChange(store_, [value](SettingsState& s) { s.sleepPreventionCondition = value; });
        });
    }
    condition->addLayout(choices);
    card_->contentLayout()->addLayout(condition);
    card_->contentLayout()->addWidget(new Divider(card_));

    auto* durationRow = new QHBoxLayout();
    durationRow->setSpacing(8);
    durationTitle_ = rowTitle(QString(), card_);
    durationPicker_ = new QComboBox(card_);
    durationPicker_->setObjectName("durationPicker");
    durationPicker_->setFixedWidth(100);
    durationRow->addWidget(durationTitle_);
    durationRow->addStretch(1);
    durationRow->addWidget(durationPicker_, 0, Qt::AlignVCenter);
    card_->contentLayout()->addLayout(durationRow);
    description_ = rowDescription(QString(), card_);
    card_->contentLayout()->addWidget(description_);

    // Connected to clicked, which only user clicks emit. render's setChecked therefore never sends
    // a change back into the store.
    connect(toggle_, &QAbstractButton::clicked, this, [this](bool on) {
        sendSettingsChange(store_, [on](SettingsState& s) { s.sleepPreventionEnabled = on; });
    });
    // activated is emitted only by a user's choice, not by render's setCurrentIndex. An index
    // outside the duration list, such as -1, sends nothing.
    connect(durationPicker_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(kDurations.size())) {
            return;
        }
        const SleepPreventionDuration value = kDurations[static_cast<std::size_t>(index)];
        sendSettingsChange(store_, [value](SettingsState& s) { s.sleepPreventionDuration = value; });
    });
    observation_ =
        store_.observe([this](const AppFeature::State& previous, const AppFeature::State& current) {
            const SettingsState& a = previous.settings;
            const SettingsState& b = current.settings;
            if (a.sleepPreventionEnabled != b.sleepPreventionEnabled ||
                a.sleepPreventionCondition != b.sleepPreventionCondition ||
                a.sleepPreventionDuration != b.sleepPreventionDuration) {
                render();
            }
        });
    languageObservation_ = observeLanguage(this, [this] { retranslate(); });
    retranslate();
}

void SleepPreventionSection::render() {
    const SettingsState& settings = store_.state().settings;
    toggle_->setChecked(settings.sleepPreventionEnabled);
    // conditionRows_ was built from kConditions, so index i of one matches index i of the other.
    for (std::size_t i = 0; i < conditionRows_.size(); ++i) {
        conditionRows_[i].first->setMarked(kConditions[i] == settings.sleepPreventionCondition);
    }
    for (std::size_t i = 0; i < kDurations.size(); ++i) {
        if (kDurations[i] == settings.sleepPreventionDuration) {
            durationPicker_->setCurrentIndex(static_cast<int>(i));
        }
    }
    // While the feature is off, the card is disabled and dimmed to half opacity. The switch sits
    // outside the card in the header, so it can still turn the feature back on.
    card_->setEnabled(settings.sleepPreventionEnabled);
    setWidgetOpacity(card_, settings.sleepPreventionEnabled ? 1.0 : 0.5);
}

void SleepPreventionSection::retranslate() {
    header_->setTitle(toQString(localized("settings.sleepPrevention")));
    conditionTitle_->setText(toQString(localized("settings.sleep.activateWhen")));
    for (std::size_t i = 0; i < conditionRows_.size(); ++i) {
        conditionRows_[i].second->setText(toQString(displayName(kConditions[i])));
    }
    durationTitle_->setText(toQString(localized("settings.sleep.duration")));
    // Clearing the picker loses its selection, and the render at the end selects the stored
    // duration again.
    durationPicker_->clear();
    for (const SleepPreventionDuration value : kDurations) {
        durationPicker_->addItem(toQString(displayName(value)));
    }
    description_->setText(toQString(localized("settings.sleep.description")));
    render();
}

}  // namespace lumenvale
