/*
 * Builds the permissions section: a status row with a coloured dot and text, a help block shown
 * only while input cannot be captured, and the launch-at-login switch. The buttons and the switch
 * send root actions; the store observer calls `render` when the permission flag or the
 * launch-at-login setting changes. The language observer calls `retranslate`, which sets the fixed
 * texts and then calls `render`, since the status text depends on state.
 */
#include "App/PermissionsSection.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "App/SendAppAction.h"
#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Components/ToggleSwitch.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

// A 10-point circle, green while input can be captured and red while it cannot.
class PermissionsSection::StatusDot : public QWidget {
public:
    // The fixed 10×10 size is the whole dot; `paintEvent` fills that rectangle with an ellipse.
    explicit StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }
    void setGranted(bool granted) {
        granted_ = granted;
        // `update` schedules a repaint, so the new colour shows on the next paint.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colours come from the widget's palette, so they follow the current theme.
        painter.setBrush(granted_ ? SystemColor::green(palette()) : SystemColor::red(palette()));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    bool granted_ = false;
};

PermissionsSection::PermissionsSection(Store<AppFeature>& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    auto* section = SettingsRows::column(this, 12);
    header_ = new SectionHeader(QString(), "hand.raised", this);
    section->addWidget(header_);
    auto* card = new ControlBackgroundStyle(this);
    section->addWidget(card);
    auto* rows = card->contentLayout();

    auto* accessibility = new QWidget(card);
    // Title on the left, then a stretch that pushes the dot and the status text to the right edge.
    auto* accessibilityRow = SettingsRows::row(accessibility, 8);
    accessibilityTitle_ = rowTitle(QString(), accessibility);
    dot_ = new StatusDot(accessibility);
    dot_->setObjectName("statusDot");
    status_ = SettingsRows::text(12, QFont::Normal, SystemColor::secondaryLabel, accessibility);
    status_->setObjectName("permissionStatus");
    accessibilityRow->addWidget(accessibilityTitle_);
    accessibilityRow->addStretch(1);
    accessibilityRow->addWidget(dot_, 0, Qt::AlignVCenter);
    accessibilityRow->addWidget(status_, 0, Qt::AlignVCenter);
    rows->addWidget(accessibility);

    // The divider above the help is a member so it can be hidden with the help; the other dividers
    // always show.
    helpDivider_ = new Divider(card);
    rows->addWidget(helpDivider_);
    help_ = new QWidget(card);
    help_->setObjectName("permissionHelp");
    auto* helpColumn = SettingsRows::column(help_, 8);
    helpColumn->setContentsMargins(0, 8, 0, 8);
    helpText_ = rowDescription(QString(), help_);
    helpColumn->addWidget(helpText_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    grantButton_ =
        new StyledButton(QString(), StyledButton::Style::borderedProminent, QMargins(16, 8, 16, 8), help_);
    grantButton_->setObjectName("grantButton");
    recheckButton_ =
        new StyledButton(QString(), StyledButton::Style::bordered, QMargins(16, 8, 16, 8), help_);
    recheckButton_->setObjectName("recheckButton");
    buttons->addWidget(grantButton_);
    buttons->addWidget(recheckButton_);
    helpColumn->addLayout(buttons);
    helpColumn->setAlignment(buttons, Qt::AlignHCenter);
    // The help block is centred in the card rather than stretched to its width.
    rows->addWidget(help_, 0, Qt::AlignHCenter);

    rows->addWidget(new Divider(card));
    launchAtLogin_ = SettingsRows::switchRow(true, 8, card);
    launchAtLogin_.toggle->setObjectName("launchAtLoginSwitch");
    rows->addWidget(launchAtLogin_.row);

    // Input capture cannot be granted by a click here: the help says how to start an X11 session, and the
    // root looks again a second later.
    connect(grantButton_, &QPushButton::clicked, this, [this] {
        // Both actions go out on each click, in this order: open the system settings, then request
        // the permission.
        SendAppAction send(store_);
        send(AppFeature::openSystemSettings{});
        send(AppFeature::requestPermission{});
    });
    connect(recheckButton_, &QPushButton::clicked, this,
            [this] { SendAppAction{store_}(AppFeature::checkPermission{}); });
    connect(launchAtLogin_.toggle, &QAbstractButton::clicked, this,
            [this](bool on) { store_.send(AppFeature::launchAtLoginToggled{on}); });

    observation_ =
        store_.observe([this](const AppFeature::State& previous, const AppFeature::State& current) {
            // Only these two fields matter here; any other change in the state leaves the section
            // alone.
            if (previous.hasAccessibilityPermission != current.hasAccessibilityPermission ||
                previous.settings.launchAtLogin != current.settings.launchAtLogin) {
                render();
            }
        });
    languageObservation_ = observeLanguage(this, [this] { retranslate(); });
    retranslate();
}

void PermissionsSection::render() {
    const AppFeature::State& state = store_.state();
    const bool granted = state.hasAccessibilityPermission;
    dot_->setGranted(granted);
    // The status text is picked here, not in `retranslate`, because it depends on the permission;
    // `retranslate` ends by calling `render`, so it still follows the language.
    status_->setText(granted ? toQString(localized("settings.permission.granted"))
                             : toQString(localized("settings.permission.required")));
    // While input can be captured, both the help block and its divider are hidden.
    helpDivider_->setVisible(!granted);
    help_->setVisible(!granted);
    // `setChecked` emits no `clicked`, so this sends nothing back to the store.
    launchAtLogin_.toggle->setChecked(state.settings.launchAtLogin);
}

void PermissionsSection::retranslate() {
    header_->setTitle(toQString(localized("settings.permissions")));
    accessibilityTitle_->setText(toQString(localized("settings.accessibility")));
    helpText_->setText(toQString(localized("error.permission_denied")));
    grantButton_->setText(toQString(localized("settings.grant_permission")));
    recheckButton_->setText(toQString(localized("permission.recheckShort")));
    launchAtLogin_.title->setText(toQString(localized("settings.launchAtLogin")));
    launchAtLogin_.description->setText(toQString(localized("settings.launchAtLogin.description")));
    render();
}

}  // namespace lumenvale
