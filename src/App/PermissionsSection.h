#pragma once

#include <QWidget>

#include "App/AppFeature.h"
#include "App/SettingsRows.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

namespace lumenvale {

class Divider;
class SectionHeader;
class StyledButton;
class TintedLabel;

// The settings page's permissions section: whether input can be captured (an X11 session), with the help
// and the buttons to look again while it cannot, and the launch-at-login switch. The status follows the
// root, whose polling updates it without a click.
class PermissionsSection : public QWidget {
    Q_OBJECT

public:
    explicit PermissionsSection(Store<AppFeature>& store, QWidget* parent = nullptr);

private:
    class StatusDot;

    void render();
    void retranslate();

    Store<AppFeature>& store_;
    SectionHeader* header_;
    TintedLabel* accessibilityTitle_;
    StatusDot* dot_;
    TintedLabel* status_;
    Divider* helpDivider_;
    QWidget* help_;
    TintedLabel* helpText_;
    StyledButton* grantButton_;
    StyledButton* recheckButton_;
    SettingsRows::SwitchRow launchAtLogin_;
    ObserverToken observation_;
    ObserverToken languageObservation_;
};

}  // namespace lumenvale
