// What the locked screen lets the user do: the opacity sliders its panel may offer, and the emergency
// hotkey that unlocks at once.

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdint>

#include "App/SettingsMainContentView.h"
#include "Components/Dimming.h"
#include "Components/HotkeyRecorderView.h"
#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Components/ToggleSwitch.h"
#include "Models/HotkeyDisplay.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

// Builds two cards. The opacity card holds switches bound to allowColorOpacityControl and
// allowVideoOpacityControl. While videoEnabled is false, the video switch is disabled, its row is
// dimmed to 0.6 and an orange note shows. The hotkey card holds an enable switch and a details
// block that shows only while emergencyHotkeyEnabled is set. The block has a recorder that writes
// the key code and the modifier flags as separate fields, a press-count picker drawn from
// kPressCounts, and a summary rebuilt on each callback. kPressCounts lists the offered counts in
// menu order.
constexpr std::array<std::int64_t, 3> kPressCounts{3, 4, 5};

}  // namespace

QWidget* SettingsMainContentView::opacityControlSection() {
    auto* section =
        new SettingsSection(QStringLiteral("opacityControlSection"), toQString(localized("settings.opacity")),
                            "slider.horizontal.below.square.and.square.filled");
    QWidget* card = section->card();

    addDescribedControl(section->addRow(), toQString(localized("settings.opacity.colorControl")),
                        toQString(localized("settings.opacity.colorControlDesc")),
                        settingSwitch("colorControlSwitch", &SettingsState::allowColorOpacityControl, card),
                        card);

    // The video's slider needs the video: without it, the switch keeps its stored value, dimmed and inert.
    // The note that says why stays at full strength: dimmed, its small orange text would not read.
    auto* videoBlock = new QWidget();
    videoBlock->setObjectName(QStringLiteral("videoBlock"));
    auto* block = new QVBoxLayout(videoBlock);
    block->setContentsMargins(0, 8, 0, 8);
    block->setSpacing(8);
    auto* videoControl = new QWidget(videoBlock);
    videoControl->setObjectName(QStringLiteral("videoControl"));
    auto* videoRow = new QHBoxLayout(videoControl);
    videoRow->setContentsMargins(0, 0, 0, 0);
    // The switch is parented to videoControl so that the dimming applied to that widget covers it,
    // while the note, a sibling under videoBlock, keeps full opacity.
    ToggleSwitch* videoSwitch =
        settingSwitch("videoControlSwitch", &SettingsState::allowVideoOpacityControl, videoControl);
    addDescribedControl(videoRow, toQString(localized("settings.opacity.videoControl")),
                        toQString(localized("settings.opacity.videoControlDesc")), videoSwitch, videoControl);
    block->addWidget(videoControl);
    auto* note = new TintedLabel(SystemColor::orangeText, Font::system(11), videoBlock);
    note->setObjectName(QStringLiteral("videoNotEnabled"));
    note->setWordWrap(true);
    note->setText(toQString(localized("settings.opacity.videoNotEnabled")));
    block->addWidget(note);
    section->addRowWidget(videoBlock);

    QHBoxLayout* hint = section->addRow();
    hint->addWidget(rowDescription(toQString(localized("settings.opacity.hint")), card));

    follow([videoControl, videoSwitch, note](const AppFeature::State& state) {
        const bool video = state.settings.videoEnabled;
        // Only the switch is disabled: nothing is written when video turns off, so
        // allowVideoOpacityControl keeps its stored value.
        videoSwitch->setEnabled(video);
        note->setVisible(!video);
        // The row is dimmed to 60%, not hidden.
        setWidgetOpacity(videoControl, video ? 1.0 : 0.6);
    });
    return section;
}

QWidget* SettingsMainContentView::emergencyHotkeySection() {
    auto* section =
        new SettingsSection(QStringLiteral("emergencyHotkeySection"),
                            toQString(localized("settings.emergencyHotkey")), "exclamationmark.shield");
    QWidget* card = section->card();

    addDescribedControl(section->addRow(), toQString(localized("settings.emergencyHotkey.enable")),
                        toQString(localized("settings.emergencyHotkey.enableDesc")),
                        settingSwitch("emergencyHotkeySwitch", &SettingsState::emergencyHotkeyEnabled, card),
                        card);

    // Removed, not disabled, while the hotkey is off; the stored values come back with the switch.
    auto* details = new QWidget(card);
    details->setObjectName(QStringLiteral("emergencyHotkeyDetails"));
    auto* rows = new QVBoxLayout(details);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The dividers bracket the details block and separate its three parts from each other.
    rows->addWidget(new Divider(details));

    auto* combination = new QVBoxLayout();
    combination->setContentsMargins(0, 8, 0, 8);
    combination->setSpacing(8);
    combination->addWidget(
        rowTitle(toQString(localized("settings.emergencyHotkey.keyCombination")), details));
    // The key first, then its modifiers: two changes, each of the record current then.
    auto* recorder =
        new HotkeyRecorderView({[this] { return store_.state().settings.emergencyHotkeyKeyCode; },
                                [this](std::int64_t code) {
                                    write(&SettingsState::emergencyHotkeyKeyCode, code);
                                }},
                               {[this] { return store_.state().settings.emergencyHotkeyModifierFlags; },
                                [this](std::uint64_t flags) {
                                    write(&SettingsState::emergencyHotkeyModifierFlags, flags);
                                }},
                               details);
    recorder->setObjectName(QStringLiteral("hotkeyRecorder"));
    combination->addWidget(recorder);
    rows->addLayout(combination);
    rows->addWidget(new Divider(details));

    auto* pressCount = new QHBoxLayout();
    pressCount->setContentsMargins(0, 8, 0, 8);
    pressCount->addWidget(rowTitle(toQString(localized("settings.emergencyHotkey.pressCount")), details));
    pressCount->addStretch(1);
    QStringList counts;
    // Each label is the settings.emergencyHotkey.times format filled with its count, 3, 4 and 5 in
    // turn.
    for (const std::int64_t count : kPressCounts) {
        counts.append(toQString(localizedFormat("settings.emergencyHotkey.times", count)));
    }
    // A stored count outside 3…5 selects nothing.
    pressCount->addWidget(
        menuPicker(
            "pressCountPicker", 100, counts,
            [](const AppFeature::State& state) {
                // Linear search of the three counts. For example, a stored 4 gives index 1 and a
                // stored 7 gives -1.
                const auto found = std::find(kPressCounts.begin(), kPressCounts.end(),
                                             state.settings.emergencyHotkeyPressCount);
                return found == kPressCounts.end() ? -1 : static_cast<int>(found - kPressCounts.begin());
            },
            [this](std::size_t index) {
                // The index is a picker row, and those rows were built from kPressCounts, so it is
                // in 0…2.
                write(&SettingsState::emergencyHotkeyPressCount, kPressCounts[index]);
            },
            details),
        0, Qt::AlignVCenter);
    rows->addLayout(pressCount);
    rows->addWidget(new Divider(details));

    auto* summary = rowDescription({}, details);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setContentsMargins(0, 8, 0, 8);
    rows->addWidget(summary);
    section->cardLayout()->addWidget(details);

    follow([details, recorder, summary](const AppFeature::State& state) {
        // A lock takes the keyboard: no recording may run under it.
        if (state.isLocking || state.isLocked) {
            // This is checked on every callback, so a lock that begins mid-recording ends the
            // recording.
            recorder->stopRecording();
        }
        const SettingsState& settings = state.settings;
        details->setVisible(settings.emergencyHotkeyEnabled);
        // refresh runs after any stopRecording, so the recorder updates with the recording already
        // ended.
        recorder->refresh();
        // The summary also takes emergencyHotkeyTimeWindow, which no control in this section sets.
        summary->setText(toQString(
            emergencyHotkeySummary(settings.emergencyHotkeyModifierFlags, settings.emergencyHotkeyKeyCode,
                                   settings.emergencyHotkeyPressCount, settings.emergencyHotkeyTimeWindow)));
    });
    return section;
}

}  // namespace lumenvale
