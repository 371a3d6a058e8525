#pragma once

#include <QWidget>

#include "App/AppFeature.h"
#include "App/SettingsRows.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QLineEdit;
class QPushButton;

namespace lumenvale {

class SectionHeader;
class TintedLabel;

// The settings page's hint-text section: whether the lock screen shows its hint, and the text, sent on
// every edit as it is typed (an empty text means the default of the interface language). The reset stores
// the default text of the language current at that moment.
class HintTextSection : public QWidget {
    Q_OBJECT

public:
    explicit HintTextSection(Store<AppFeature>& store, QWidget* parent = nullptr);

private:
    void render();
    void retranslate();

    Store<AppFeature>& store_;
    SectionHeader* header_;
    SettingsRows::SwitchRow show_;
    QWidget* content_;
    TintedLabel* contentTitle_;
    QLineEdit* field_;
    QPushButton* resetButton_;
    ObserverToken observation_;
    ObserverToken languageObservation_;
};

}  // namespace lumenvale
