#pragma once

#include <QWidget>

#include <vector>

#include "App/AppFeature.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QComboBox;

namespace lumenvale {

class ChoiceRow;
class ControlBackgroundStyle;
class SectionHeader;
class ToggleSwitch;
class TintedLabel;

// The settings page's sleep-prevention section: the switch in its header, and a card with when it applies
// and for how long. While it is off the card still shows the stored choices, at half opacity, and takes no
// clicks.
class SleepPreventionSection : public QWidget {
    Q_OBJECT

public:
    explicit SleepPreventionSection(Store<AppFeature>& store, QWidget* parent = nullptr);

private:
    void render();
    void retranslate();

    Store<AppFeature>& store_;
    SectionHeader* header_;
    ToggleSwitch* toggle_;
    ControlBackgroundStyle* card_;
    TintedLabel* conditionTitle_;
    std::vector<std::pair<ChoiceRow*, TintedLabel*>> conditionRows_;
    TintedLabel* durationTitle_;
    QComboBox* durationPicker_;
    TintedLabel* description_;
    ObserverToken observation_;
    ObserverToken languageObservation_;
};

}  // namespace lumenvale
