/*
 * Provides shared building blocks for the unlock entries: a heading column with the lock symbol
 * and a title, a 3-by-4 keypad grid, note and hint labels, the count-down line, and keyboard
 * handling for PIN views. The card and sheet column helpers differ only in the numbers they pass
 * to entryColumn and in the sheet's fixed width. Keys arrive through callbacks, so each view
 * decides whether input also reports activity.
 */
#include "Features/Unlock/UnlockEntryParts.h"

#include <QKeyEvent>

#include <QGridLayout>
#include <QVBoxLayout>

#include "Components/StyleTokens.h"
#include "Components/TintedLabel.h"
#include "Features/Unlock/UnlockStyle.h"

namespace lumenvale {

QVBoxLayout* entryColumn(QWidget* entry, int margin, int spacing, const EntryHeading& heading) {
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    column->addWidget(
        new LockSymbolView(heading.symbol, heading.symbolSize, SystemColor::accent(entry->palette()), entry),
        0, Qt::AlignHCenter);
    auto* title = new TintedLabel(heading.titleColor, heading.titleFont, entry);
    title->setText(heading.title);
    column->addWidget(title, 0, Qt::AlignHCenter);
    return column;
}

QVBoxLayout* cardEntryColumn(QWidget* entry, const QString& title) {
    return entryColumn(
        entry, 0, 20,
        EntryHeading{LockSymbol::lockFill, 40, whiteColor, cardFont(18, QFont::DemiBold), title});
}

QVBoxLayout* sheetEntryColumn(QWidget* entry, const QString& title) {
    entry->setFixedWidth(300);
    return entryColumn(entry, 32, 24,
                       EntryHeading{LockSymbol::lockFill, 48, nullptr, Font::rowTitle(), title});
}

void layOutKeypad(QGridLayout* grid, const std::function<QWidget*(int digit)>& key, QWidget* deleteKey,
                  int keySize) {
    for (int i = 0; i < 9; ++i) {
        // Keys 1 to 9 fill three rows left to right: i = 4 puts digit 5 at row 1, column 1.
        grid->addWidget(key(i + 1), i / 3, i % 3, Qt::AlignCenter);
    }
    // A key-sized empty widget holds the bottom-left cell, so that 0 sits in the middle column
    // under 8.
    auto* blank = new QWidget(grid->parentWidget());
    blank->setFixedSize(keySize, keySize);
    grid->addWidget(blank, 3, 0, Qt::AlignCenter);
    grid->addWidget(key(0), 3, 1, Qt::AlignCenter);
    grid->addWidget(deleteKey, 3, 2, Qt::AlignCenter);
    for (int c = 0; c < 3; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 10);
    }
}

TintedLabel* sheetNote(ColorFunction color, QWidget* parent) {
    auto* note = new TintedLabel(color, Font::descriptionText(), parent);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    return note;
}

TintedLabel* sheetHint(const LocalizationManager& texts, QWidget* parent) {
    auto* hint = sheetNote(SystemColor::secondaryLabel, parent);
    hint->setText(unlockText(texts, "unlock.hint"));
    return hint;
}

void showCooldown(TintedLabel* line, const UnlockFeature::State& state, const LocalizationManager& texts,
                  const char* key) {
    const bool cooling = state.isCoolingDown();
    line->setVisible(cooling);
    if (cooling) {
        // The text carries the remaining seconds and is refreshed only while cooling; a hidden
        // line keeps its last text.
        line->setText(unlockText(texts, key, state.remainingCooldownSeconds));
    }
}

bool handlePinKey(const QKeyEvent& event, const UnlockFeature::State* state,
                  const std::function<void(int digit)>& enterDigit,
                  const std::function<void()>& deleteDigit) {
    const int key = event.key();
    // A null state is treated like a cooldown.
    const bool cooling = !state || state->isCoolingDown();
    // Qt's digit key codes are consecutive, so Key_7 minus Key_0 gives 7. A digit key whose event
    // lacks exactly one character of text falls through to the later checks.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && event.text().size() == 1) {
        if (!cooling) {
            enterDigit(key - Qt::Key_0);
        }
        // Digit and delete keys are reported as handled even when nothing is sent, so the caller
        // does not pass them on.
        return true;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (!cooling) {
            deleteDigit();
        }
        return true;
    }
    return false;
}

}  // namespace lumenvale
