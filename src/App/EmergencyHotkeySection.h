#pragma once

#include <QWidget>

#include "App/AppFeature.h"
#include "App/SettingsRows.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QComboBox;

namespace lumenvale {

class HotkeyRecorderView;
class SectionHeader;
class TintedLabel;

// The settings page's emergency-hotkey section: the switch, the recorder of the key combination, the
// number of presses and a summary of the whole configuration. While the hotkey is off, the card holds the
// switch alone: the other rows are removed, and their stored values come back with the switch.
class EmergencyHotkeySection : public QWidget {
    Q_OBJECT

public:
    explicit EmergencyHotkeySection(Store<AppFeature>& store, QWidget* parent = nullptr);

    HotkeyRecorderView* recorder() const { return recorder_; }

private:
    void render();
    void retranslate();

    Store<AppFeature>& store_;
    SectionHeader* header_;
    SettingsRows::SwitchRow enable_;
    QWidget* details_;
    TintedLabel* combinationTitle_;
    HotkeyRecorderView* recorder_;
    TintedLabel* pressCountTitle_;
    QComboBox* pressCountPicker_;
    TintedLabel* summary_;
    ObserverToken observation_;
    ObserverToken languageObservation_;
};

}  // namespace lumenvale
