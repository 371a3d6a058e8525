/*
 * Builds the emergency-hotkey settings card and keeps it in step with the store. User actions
 * never change the widgets directly: the switch, the recorder and the press-count picker each send
 * a settings change. The store observer re-renders whenever any of the five hotkey fields differs,
 * so the widgets show the stored state whatever made the change. retranslate refills the picker's
 * labels and then renders, which selects the stored count again after the picker is cleared. The
 * observer also stops a running recording when a lock begins.
 */
#include "App/EmergencyHotkeySection.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>

#include "Components/HotkeyRecorderView.h"
#include "Components/StyleTokens.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Components/ToggleSwitch.h"
#include "Models/HotkeyDisplay.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

// These are the only press counts offered. A picker index maps to a count through this array, so
// its order must match the items added in retranslate.
constexpr std::array<std::int64_t, 3> kPressCounts{3, 4, 5};

// These are exactly the fields render shows. A change to any other setting leaves the section
// untouched.
bool hotkeyDiffers(const SettingsState& a, const SettingsState& b) {
    return a.emergencyHotkeyEnabled != b.emergencyHotkeyEnabled ||
           a.emergencyHotkeyKeyCode != b.emergencyHotkeyKeyCode ||
           a.emergencyHotkeyModifierFlags != b.emergencyHotkeyModifierFlags ||
           a.emergencyHotkeyPressCount != b.emergencyHotkeyPressCount ||
           a.emergencyHotkeyTimeWindow != b.emergencyHotkeyTimeWindow;
}

}  // namespace

EmergencyHotkeySection::EmergencyHotkeySection(Store<AppFeature>& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    auto* section = SettingsRows::column(this, 12);
    header_ = new SectionHeader(QString(), "exclamationmark.shield", this);
    section->addWidget(header_);
    auto* card = new ControlBackgroundStyle(this);
    section->addWidget(card);

    enable_ = SettingsRows::switchRow(true, 8, card);
    enable_.toggle->setObjectName("emergencyHotkeySwitch");
    card->contentLayout()->addWidget(enable_.row);

    details_ = new QWidget(card);
    details_->setObjectName("emergencyHotkeyDetails");
    auto* rows = SettingsRows::column(details_, 0);
    rows->addWidget(new Divider(details_));

    auto* combination = SettingsRows::column(nullptr, 8);
    combination->setContentsMargins(0, 8, 0, 8);
    combinationTitle_ = rowTitle(QString(), details_);
    combination->addWidget(combinationTitle_);
    // The recorder reads and writes the stored key code and modifiers through these getter and
    // setter pairs. Each recorded change goes to the store and returns through the observer, whose
    // render calls refresh.
    recorder_ = new HotkeyRecorderView(
        {[this] { return store_.state().settings.emergencyHotkeyKeyCode; },
         [this](std::int64_t code) {
             sendSettingsChange(store_, [code](SettingsState& s) { s.emergencyHotkeyKeyCode = code; });
         }},
        {[this] { return store_.state().settings.emergencyHotkeyModifierFlags; },
         [this](std::uint64_t flags) {
             sendSettingsChange(store_,
                                [flags](SettingsState& s) { s.emergencyHotkeyModifierFlags = flags; });
         }},
        details_);
    recorder_->setObjectName("hotkeyRecorder");
    combination->addWidget(recorder_);
    rows->addLayout(combination);
    rows->addWidget(new Divider(details_));

    auto* pressCount = new QHBoxLayout();
    pressCount->setContentsMargins(0, 8, 0, 8);
    pressCountTitle_ = rowTitle(QString(), details_);
    pressCountPicker_ = new QComboBox(details_);
    pressCountPicker_->setObjectName("pressCountPicker");
    pressCountPicker_->setFixedWidth(100);
    pressCount->addWidget(pressCountTitle_);
    pressCount->addStretch(1);
    pressCount->addWidget(pressCountPicker_, 0, Qt::AlignVCenter);
    rows->addLayout(pressCount);
    rows->addWidget(new Divider(details_));

    summary_ = rowDescription(QString(), details_);
    summary_->setObjectName("summary");
    summary_->setContentsMargins(0, 8, 0, 8);
    rows->addWidget(summary_);
    card->contentLayout()->addWidget(details_);

    // clicked is emitted only on user action, not by setChecked in render, so rendering never
    // sends a change back to the store.
    connect(enable_.toggle, &QAbstractButton::clicked, this, [this](bool on) {
        sendSettingsChange(store_, [on](SettingsState& s) { s.emergencyHotkeyEnabled = on; });
    });
    // activated is emitted only for user choices, so the setCurrentIndex and clear calls in render
    // and retranslate send nothing. An out-of-range index is ignored.
    connect(pressCountPicker_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(kPressCounts.size())) {
            return;
        }
        const std::int64_t count = kPressCounts[static_cast<std::size_t>(index)];
        sendSettingsChange(store_, [count](SettingsState& s) { s.emergencyHotkeyPressCount = count; });
    });
    observation_ =
        store_.observe([this](const AppFeature::State& previous, const AppFeature::State& current) {
            // A lock takes the keyboard: a recording must not be running under it.
            if ((current.isLocking && !previous.isLocking) || (current.isLocked && !previous.isLocked)) {
                recorder_->stopRecording();
            }
            // Rendering on any hotkey field change keeps the switch, the rows' visibility and the
            // summary in step with changes from any source.
            if (hotkeyDiffers(previous.settings, current.settings)) {
                render();
            }
        });
    languageObservation_ = observeLanguage(this, [this] { retranslate(); });
    // This direct call fills the labels and the picker, and it also performs the first render.
    retranslate();
}

void EmergencyHotkeySection::render() {
    const SettingsState& settings = store_.state().settings;
    enable_.toggle->setChecked(settings.emergencyHotkeyEnabled);
    // While the hotkey is off, the detail rows are hidden rather than cleared, so the stored
    // combination and count reappear when the switch is turned back on.
    details_->setVisible(settings.emergencyHotkeyEnabled);
    recorder_->refresh();
    int selected = -1;
    // This is a linear scan over three counts; for example, a stored 4 selects index 1.
    for (std::size_t i = 0; i < kPressCounts.size(); ++i) {
        if (kPressCounts[i] == settings.emergencyHotkeyPressCount) {
            selected = static_cast<int>(i);
        }
    }
    pressCountPicker_->setCurrentIndex(selected);  // a stored count outside 3…5 selects nothing
    summary_->setText(toQString(
        emergencyHotkeySummary(settings.emergencyHotkeyModifierFlags, settings.emergencyHotkeyKeyCode,
                               settings.emergencyHotkeyPressCount, settings.emergencyHotkeyTimeWindow)));
}

void EmergencyHotkeySection::retranslate() {
    header_->setTitle(toQString(localized("settings.emergencyHotkey")));
    enable_.title->setText(toQString(localized("settings.emergencyHotkey.enable")));
    enable_.description->setText(toQString(localized("settings.emergencyHotkey.enableDesc")));
    combinationTitle_->setText(toQString(localized("settings.emergencyHotkey.keyCombination")));
    pressCountTitle_->setText(toQString(localized("settings.emergencyHotkey.pressCount")));
    // Clearing the picker drops its selection; the render at the end selects the stored count
    // again among the new labels.
    pressCountPicker_->clear();
    for (const std::int64_t count : kPressCounts) {
        pressCountPicker_->addItem(toQString(localizedFormat("settings.emergencyHotkey.times", count)));
    }
    render();
}

}  // namespace lumenvale
