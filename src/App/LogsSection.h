#pragma once

#include <QWidget>

#include "App/AppFeature.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

namespace lumenvale {

class SectionHeader;
class StyledButton;
class TintedLabel;

// The settings page's logs section: one row that asks the root to export the log files as a zip archive.
// Each press sends one export request; the root does the work and reports a failure itself.
class LogsSection : public QWidget {
    Q_OBJECT

public:
    explicit LogsSection(Store<AppFeature>& store, QWidget* parent = nullptr);

private:
    void retranslate();

    Store<AppFeature>& store_;
    SectionHeader* header_;
    TintedLabel* title_;
    TintedLabel* description_;
    StyledButton* exportButton_;
    ObserverToken languageObservation_;
};

}  // namespace lumenvale
