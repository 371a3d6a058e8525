#pragma once

#include <QWidget>

#include "App/AppFeature.h"
#include "App/SettingsRows.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

namespace lumenvale {

class SectionHeader;
class TintedLabel;

// The settings page's opacity-control section: whether the lock screen offers its colour-opacity and
// video-opacity sliders. The video switch is dimmed and cannot be changed, with a note, while the
// background video is off; its stored value stays.
class OpacityControlSection : public QWidget {
    Q_OBJECT

public:
    explicit OpacityControlSection(Store<AppFeature>& store, QWidget* parent = nullptr);

private:
    void render();
    void retranslate();

    Store<AppFeature>& store_;
    SectionHeader* header_;
    SettingsRows::SwitchRow color_;
    QWidget* videoBlock_;
    SettingsRows::SwitchRow video_;
    TintedLabel* videoNote_;
    TintedLabel* hint_;
    ObserverToken observation_;
    ObserverToken languageObservation_;
};

}  // namespace lumenvale
