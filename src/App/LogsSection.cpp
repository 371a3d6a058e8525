/*
 * Builds the logs section: a header and a bordered card with a title, a description and an export
 * button. The button sends the export action to the root store. All texts start empty and are
 * filled by `retranslate`, which runs once at construction and again on every language change.
 */
#include "App/LogsSection.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "App/SendAppAction.h"
#include "App/SettingsRows.h"
#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

LogsSection::LogsSection(Store<AppFeature>& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* section = SettingsRows::column(this, 12);
    // The title starts empty; retranslate fills it in.
    header_ = new SectionHeader(QString(), "doc.text", this);
    section->addWidget(header_);

    auto* card = new ControlBackgroundStyle(this);
    section->addWidget(card);
    auto* row = new QWidget(card);
    card->contentLayout()->addWidget(row);
    auto* layout = SettingsRows::row(row, 8);
    auto* texts = SettingsRows::column(nullptr, 2);
    title_ = rowTitle(QString(), row);
    description_ = rowDescription(QString(), row);
    texts->addWidget(title_);
    texts->addWidget(description_);
    layout->addLayout(texts, 1);
    exportButton_ = new StyledButton(QString(), StyledButton::Style::bordered, QMargins(16, 8, 16, 8), row);
    exportButton_->setObjectName("exportButton");
    layout->addWidget(exportButton_, 0, Qt::AlignVCenter);

    // Every click sends one export request to the root store.
    connect(exportButton_, &QPushButton::clicked, this,
            [this] { SendAppAction{store_}(AppFeature::exportLogsButtonTapped{}); });
    // The token is kept in a member, so the observation lasts as long as the section.
    languageObservation_ = observeLanguage(this, [this] { retranslate(); });
    // Fills in the texts for the current language before the section is first shown.
    retranslate();
}

void LogsSection::retranslate() {
    header_->setTitle(toQString(localized("settings.logs.sectionTitle")));
    title_->setText(toQString(localized("settings.logs.export")));
    description_->setText(toQString(localized("settings.logs.exportDescription")));
    exportButton_->setText(toQString(localized("settings.logs.exportButton")));
    // The button's size hint changes with its text, so its layout must measure it again.
    exportButton_->updateGeometry();
}

}  // namespace lumenvale
