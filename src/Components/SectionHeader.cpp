/*
 * Builds a section title row from a symbol and a label, both tinted with the secondary label
 * colour. A trailing stretch keeps them at the left. The title is read from and written to the
 * label.
 */
#include "Components/SectionHeader.h"

#include <QFontMetrics>
#include <QHBoxLayout>

#include "Components/SettingsStyle.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"

namespace lumenvale {

SectionHeader::SectionHeader(const QString& title, Symbol icon, QWidget* parent) : QWidget(parent) {
    const QFont font = SettingsStyle::sectionHeader();
    // The symbol is as tall as one line of the header font, so it matches the text beside it.
    const int symbolSize = QFontMetrics(font).height();
    icon_ = new SymbolView(icon, symbolSize, SystemColor::secondaryLabel, this);
    icon_->setObjectName("headerIcon");
    label_ = new TintedLabel(SystemColor::secondaryLabel, font, this);
    label_->setObjectName("headerTitle");
    label_->setText(title);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
}

QString SectionHeader::title() const {
    return label_->text();
}

void SectionHeader::setTitle(const QString& title) {
    label_->setText(title);
}

}  // namespace lumenvale
