/*
 * Lays out a SymbolView and a TintedLabel in a margin-free horizontal row, both vertically centred
 * and given one colour function. setTint passes a new function to both, so the symbol and text
 * never disagree.
 */
#include "Components/SymbolTextRow.h"

#include <QHBoxLayout>

#include "Components/TintedLabel.h"

namespace lumenvale {

SymbolTextRow::SymbolTextRow(Symbol symbol, int symbolSize, ColorFunction tint, const QFont& font,
                             int spacing, Placement placement, QWidget* parent)
    : QWidget(parent),
      symbol_(new SymbolView(symbol, symbolSize, tint, this)),
      label_(new TintedLabel(tint, font, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // A centred row gets stretch on both sides; a leading row only after the label, which pins the
    // pair to the left.
    if (placement == Placement::centred) {
        layout->addStretch(1);
    }
    layout->addWidget(symbol_, 0, Qt::AlignVCenter);
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
}

void SymbolTextRow::setTint(ColorFunction tint) {
    symbol_->setTint(tint);
    label_->setTint(tint);
}

void SymbolTextRow::setText(const QString& text) {
    label_->setText(text);
}

}  // namespace lumenvale
