// What Lumenvale needs of the system and gives back to it: the input capture with launch at login, and the
// export of its logs.

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "App/SendAppAction.h"
#include "App/SettingsMainContentView.h"
#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Components/ToggleSwitch.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

// A 10-point circle, green while input can be captured and red while it cannot.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }
    void setGranted(bool granted) {
        if (granted_ != granted) {
            granted_ = granted;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(granted_ ? SystemColor::green(palette()) : SystemColor::red(palette()));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    bool granted_ = false;
};

}  // namespace

QWidget* SettingsMainContentView::permissionsSection() {
    auto* section = new SettingsSection(QStringLiteral("permissionsSection"),
                                        toQString(localized("settings.permissions")), "hand.raised");
    QWidget* card = section->card();

    QHBoxLayout* capture = section->addRow();
    capture->addWidget(rowTitle(toQString(localized("settings.accessibility")), card));
    capture->addStretch(1);
    auto* dot = new StatusDot(card);
    dot->setObjectName(QStringLiteral("statusDot"));
    capture->addWidget(dot, 0, Qt::AlignVCenter);
    auto* status = new TintedLabel(SystemColor::secondaryLabel, Font::descriptionText(), card);
    status->setObjectName(QStringLiteral("permissionStatus"));
    capture->addWidget(status, 0, Qt::AlignVCenter);

    // Only while input cannot be captured: how to get an X11 session, and a way to look again.
    auto* helpDivider = new Divider(card);
    section->cardLayout()->addWidget(helpDivider);
    auto* help = new QWidget(card);
    help->setObjectName(QStringLiteral("permissionHelp"));
    auto* helpColumn = new QVBoxLayout(help);
    helpColumn->setContentsMargins(0, 8, 0, 8);
    helpColumn->setSpacing(8);
    helpColumn->addWidget(rowDescription(toQString(localized("error.permission_denied")), help));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    auto* grant = new StyledButton(toQString(localized("settings.grant_permission")),
                                   StyledButton::Style::borderedProminent, QMargins(16, 2, 16, 2), help);
    grant->setObjectName(QStringLiteral("grantButton"));
    auto* recheck = new StyledButton(toQString(localized("permission.recheckShort")),
                                     StyledButton::Style::bordered, QMargins(16, 2, 16, 2), help);
    recheck->setObjectName(QStringLiteral("recheckButton"));
    buttons->addWidget(grant);
    buttons->addWidget(recheck);
    helpColumn->addLayout(buttons);
    helpColumn->setAlignment(buttons, Qt::AlignHCenter);
    section->cardLayout()->addWidget(help, 0, Qt::AlignHCenter);
    // Input capture cannot be granted by a click: the help says how to start an X11 session, and the root
    // looks again a second later.
    connect(grant, &QPushButton::clicked, this, [this] {
        SendAppAction send(store_);
        send(AppFeature::openSystemSettings{});
        send(AppFeature::requestPermission{});
    });
    connect(recheck, &QPushButton::clicked, this,
            [this] { SendAppAction{store_}(AppFeature::checkPermission{}); });

    // Launch at login is no field of the stored record: it has an action of its own.
    auto* launchAtLogin = new ToggleSwitch(card);
    launchAtLogin->setObjectName(QStringLiteral("launchAtLoginSwitch"));
    addDescribedControl(section->addRow(), toQString(localized("settings.launchAtLogin")),
                        toQString(localized("settings.launchAtLogin.description")), launchAtLogin, card);
    connect(launchAtLogin, &QAbstractButton::clicked, this,
            [this](bool on) { store_.send(AppFeature::launchAtLoginToggled{on}); });

    follow([dot, status, helpDivider, help, launchAtLogin](const AppFeature::State& state) {
        const bool granted = state.hasAccessibilityPermission;
        dot->setGranted(granted);
        status->setText(
            toQString(localized(granted ? "settings.permission.granted" : "settings.permission.required")));
        helpDivider->setVisible(!granted);
        help->setVisible(!granted);
        launchAtLogin->setChecked(state.settings.launchAtLogin);
    });
    return section;
}

QWidget* SettingsMainContentView::logsSection() {
    auto* section = new SettingsSection(QStringLiteral("logsSection"),
                                        toQString(localized("settings.logs.sectionTitle")), "doc.text");
    QWidget* card = section->card();
    auto* exportButton = new StyledButton(toQString(localized("settings.logs.exportButton")),
                                          StyledButton::Style::bordered, QMargins(16, 2, 16, 2), card);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    addDescribedControl(section->addRow(), toQString(localized("settings.logs.export")),
                        toQString(localized("settings.logs.exportDescription")), exportButton, card);
    // Each press asks for one export, also while an earlier one runs.
    connect(exportButton, &QPushButton::clicked, this,
            [this] { SendAppAction{store_}(AppFeature::exportLogsButtonTapped{}); });
    return section;
}

}  // namespace lumenvale
