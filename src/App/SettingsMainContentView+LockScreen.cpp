// The sections of how a lock behaves and looks: the lock duration, the display of the timer and the clock,
// and the overlay's colour with its opacity.

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "App/SettingsMainContentView.h"
#include "Components/CodableColorConversion.h"
#include "Components/ColorWell.h"
#include "Components/SteppedCircleSlider.h"
#include "Components/StyleTokens.h"
#include "Components/ToQString.h"
#include "Components/ToggleSwitch.h"
#include "Models/LockDuration.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

// Builds three cards that write straight into the settings record: a picker over the LockDuration
// cases, two switches for the timer and the clock, and a colour well with an opacity slider for
// the overlay. The picker reads its index from the state passed to it. The colour well and the
// slider hold getter and setter bindings into the store, and the follow callback tells them to
// re-read those bindings.
QWidget* SettingsMainContentView::lockDurationSection() {
    auto* section = new SettingsSection(QStringLiteral("lockDurationSection"),
                                        toQString(localized("settings.lockDuration")), "timer");
    QHBoxLayout* row = section->addRow();
    row->addWidget(rowTitle(toQString(localized("settings.lockDuration.autoUnlock")), section->card()));
    row->addStretch(1);

    // The labels come from caseLabels and picks map back through allCases, so both must list the
    // LockDuration cases in one order.
    row->addWidget(menuPicker(
        "lockDurationPicker", 130, caseLabels<LockDuration>(),
        [](const AppFeature::State& state) {
            return static_cast<int>(caseIndex(state.settings.lockDuration));
        },
        [this](std::size_t index) { write(&SettingsState::lockDuration, allCases<LockDuration>()[index]); },
        section->card()));
    return section;
}

QWidget* SettingsMainContentView::displaySection() {
    auto* section = new SettingsSection(QStringLiteral("displaySection"),
                                        toQString(localized("settings.display")), "display");
    // Each call appends one row, in call order, with a switch bound to the given bool member of
    // SettingsState.
    auto addSwitch = [this, section](const QString& title, const char* name, bool SettingsState::*field) {
        QHBoxLayout* row = section->addRow();
        // The title takes the room, so that it wraps only when the row is truly too narrow.
        row->addWidget(rowTitle(title, section->card()), 1);
        ToggleSwitch* toggle = settingSwitch(name, field, section->card());
        // The switch has no text of its own, so the row title doubles as its accessible name.
        toggle->setAccessibleName(title);
        row->addWidget(toggle);
    };
    addSwitch(toQString(localized("settings.show_timer")), "showTimerSwitch", &SettingsState::showTimer);
    addSwitch(toQString(localized("settings.show_clock")), "showClockSwitch", &SettingsState::showClock);
    return section;
}

QWidget* SettingsMainContentView::colorSettingsSection() {
    auto* section = new SettingsSection(QStringLiteral("colorSettingsSection"),
                                        toQString(localized("settings.colorSettings")), "paintpalette");
    QWidget* card = section->card();
    QVBoxLayout* cardLayout = section->cardLayout();
    cardLayout->setSpacing(16);

    auto* colorRow = new QHBoxLayout();
    colorRow->addWidget(rowTitle(toQString(localized("settings.colorSettings.backgroundColor")), card));
    colorRow->addStretch(1);
    auto* well = new ColorWell(
        ColorWell::Binding{
            [this] { return toQColor(store_.state().settings.overlayColor); },
            [this](const QColor& picked) { write(&SettingsState::overlayColor, codableColor(picked)); },
        },
        card);
    well->setObjectName(QStringLiteral("overlayColorWell"));
    well->setAccessibleName(toQString(localized("settings.colorSettings.backgroundColor")));
    colorRow->addWidget(well);
    cardLayout->addLayout(colorRow);

    auto* opacity = new QVBoxLayout();
    opacity->setSpacing(8);
    opacity->addWidget(rowTitle(toQString(localized("settings.colorSettings.colorOpacity")), card));
    // Every value the slider reports is written to overlayOpacity; the slider's range is 0 to 1.
    auto* slider =
        new SteppedCircleSlider(SteppedCircleSlider::Binding{
                                    [this] { return store_.state().settings.overlayOpacity; },
                                    [this](double value) { write(&SettingsState::overlayOpacity, value); },
                                },
                                SteppedCircleSliderModel::Range{0, 1}, 0.01, true, card);
    slider->setObjectName(QStringLiteral("overlayOpacitySlider"));
    opacity->addWidget(slider);
    // X11 draws a window see-through only under a compositing manager; without one it is opaque.
    auto* compositorNote =
        rowDescription(toQString(localized("settings.colorSettings.colorOpacityNeedsCompositor")), card);
    compositorNote->setObjectName(QStringLiteral("compositorNote"));
    opacity->addWidget(compositorNote);
    cardLayout->addLayout(opacity);

    // boundValueChanged makes each widget re-read its getter, so values stored from elsewhere show
    // up here.
    follow([well, slider](const AppFeature::State&) {
        well->boundValueChanged();
        slider->boundValueChanged();
    });
    return section;
}

}  // namespace lumenvale
