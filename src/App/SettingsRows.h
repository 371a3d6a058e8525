#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

#include "App/AppFeature.h"
#include "Components/SystemColor.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QHBoxLayout;
class QVBoxLayout;

namespace lumenvale {

class ToggleSwitch;
class TintedLabel;

// The pieces the settings page's sections are made of.
struct SettingsRows {
    // Text in the system font at `size` design points in `tint`, on one line.
    static TintedLabel* text(qreal size, QFont::Weight weight, ColorFunction tint, QWidget* parent);

    // A row with a title and a description on the left and a switch on the right, `vertical` points of
    // space above and below.
    struct SwitchRow {
        QWidget* row = nullptr;
        TintedLabel* title = nullptr;
        TintedLabel* description = nullptr;  // none when made without one
        ToggleSwitch* toggle = nullptr;
    };
    static SwitchRow switchRow(bool withDescription, int vertical, QWidget* parent);

    // A horizontal row with `vertical` points of space above and below.
    static QHBoxLayout* row(QWidget* host, int vertical);
    // A vertical stack without margins.
    static QVBoxLayout* column(QWidget* host, int spacing);
};

// The settings record as the store holds it now with one change, sent as `settingsChanged`: every control
// of the page writes this way, so no change is lost to a copy taken earlier.
template <class Change>
void sendSettingsChange(Store<AppFeature>& store, Change&& change) {
    SettingsState settings = store.state().settings;
    std::forward<Change>(change)(settings);
    store.send(AppFeature::settingsChanged{std::move(settings)});
}

// Runs `changed` on the main loop after each change of the interface language, while `owner` lives.
ObserverToken observeLanguage(QWidget* owner, std::function<void()> changed);

}  // namespace lumenvale
