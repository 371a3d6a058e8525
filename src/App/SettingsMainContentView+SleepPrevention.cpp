// The sleep-prevention section: whether the machine is kept awake, while the app runs or while the screen
// is locked, and for how long.

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <vector>

#include "App/SettingsMainContentView.h"
#include "Components/ChoiceRow.h"
#include "Components/Dimming.h"
#include "Components/StyleTokens.h"
#include "Components/ToQString.h"
#include "Components/ToggleSwitch.h"
#include "Models/SleepPreventionCondition.h"
#include "Models/SleepPreventionDuration.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

// Builds the sleep-prevention card. The enable switch sits in the section header, bound to
// sleepPreventionEnabled. The card holds one ChoiceRow per SleepPreventionCondition case, each
// writing its value when clicked, and a picker over the duration cases. The follow callback marks
// the row whose case matches the stored condition, and while prevention is off it disables the
// card and dims it to half opacity. kConditions and kDurations fix the case order that the rows,
// labels and indices share.
constexpr auto kConditions = allCases<SleepPreventionCondition>();
constexpr auto kDurations = allCases<SleepPreventionDuration>();

}  // namespace

QWidget* SettingsMainContentView::sleepPreventionSection() {
    auto* section = new SettingsSection(QStringLiteral("sleepPreventionSection"),
                                        toQString(localized("settings.sleepPrevention")), "moon.zzz");
    // The switch sits in the header: it stays usable while the card is off.
    section->header()->addAccessory(
        settingSwitch("sleepPreventionSwitch", &SettingsState::sleepPreventionEnabled, nullptr));
    ControlBackgroundStyle* card = section->card();
    card->setObjectName(QStringLiteral("sleepCard"));
    QVBoxLayout* rows = section->cardLayout();
    rows->setSpacing(16);

    auto* condition = new QVBoxLayout();
    condition->setSpacing(8);
    condition->addWidget(rowTitle(toQString(localized("settings.sleep.activateWhen")), card));
    auto* choices = new QVBoxLayout();
    choices->setSpacing(10);
    std::vector<ChoiceRow*> conditionRows;
    // Rows are pushed in kConditions order, so conditionRows[i] stands for kConditions[i] in the
    // callback below.
    for (const SleepPreventionCondition value : kConditions) {
        auto* row = new ChoiceRow(16, 10, Qt::AlignVCenter, card);
        // Each object name is "condition-" followed by the case's raw value.
        row->setObjectName(QStringLiteral("condition-") + toQString(rawValue(value)));
        row->contentLayout()->addWidget(rowTitle(toQString(displayName(value)), row));
        row->contentLayout()->addStretch(1);
        choices->addWidget(row);
        conditionRows.push_back(row);
        // Also on the row already marked: the same record is sent again.
        connect(row, &ChoiceRow::clicked, this,
                [this, value] { write(&SettingsState::sleepPreventionCondition, value); });
    }
    condition->addLayout(choices);
    rows->addLayout(condition);
    rows->addWidget(new Divider(card));

    auto* duration = new QHBoxLayout();
    duration->setSpacing(8);
    duration->addWidget(rowTitle(toQString(localized("settings.sleep.duration")), card));
    duration->addStretch(1);
    duration->addWidget(
        menuPicker(
            "durationPicker", 100, caseLabels<SleepPreventionDuration>(),
            [](const AppFeature::State& state) {
                return static_cast<int>(caseIndex(state.settings.sleepPreventionDuration));
            },
            [this](std::size_t index) { write(&SettingsState::sleepPreventionDuration, kDurations[index]); },
            card),
        0, Qt::AlignVCenter);
    rows->addLayout(duration);
    rows->addWidget(rowDescription(toQString(localized("settings.sleep.description")), card));

    follow([card, conditionRows](const AppFeature::State& state) {
        const SettingsState& settings = state.settings;
        for (std::size_t i = 0; i < conditionRows.size(); ++i) {
            conditionRows[i]->setMarked(kConditions[i] == settings.sleepPreventionCondition);
        }
        // Off: the stored choices stay visible, dimmed, and take no clicks.
        card->setEnabled(settings.sleepPreventionEnabled);
        setWidgetOpacity(card, settings.sleepPreventionEnabled ? 1.0 : 0.5);
    });
    return section;
}

}  // namespace lumenvale
