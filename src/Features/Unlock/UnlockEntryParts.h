#pragma once

#include <QFont>
#include <QString>

#include <functional>

#include "Components/SystemColor.h"
#include "Features/Lock/LockSymbols.h"
#include "Features/Unlock/UnlockFeature.h"

class QGridLayout;
class QKeyEvent;
class QVBoxLayout;
class QWidget;

namespace lumenvale {

class LocalizationManager;
class TintedLabel;

// What heads an unlock entry: a symbol in the accent colour above the entry's title, both centred.
struct EntryHeading {
    LockSymbol symbol;
    int symbolSize;
    ColorFunction titleColor;  // the window text when none
    QFont titleFont;
    QString title;
};

// Lays `entry` out as a column, `margin` inside every edge and its parts `spacing` apart, topped by
// `heading`; the entry adds the rest of its parts below.
QVBoxLayout* entryColumn(QWidget* entry, int margin, int spacing, const EntryHeading& heading);

// The column of a PIN or password entry on the lock screen's card: white text on the dark card.
QVBoxLayout* cardEntryColumn(QWidget* entry, const QString& title);

// The column of a PIN or password entry in the unlock sheet, 300 wide.
QVBoxLayout* sheetEntryColumn(QWidget* entry, const QString& title);

// Lays a keypad's keys out on `grid`: 1 to 9 in rows of three, then a gap as large as a key, 0 and
// `deleteKey`. `key` gives the key of a digit.
void layOutKeypad(QGridLayout* grid, const std::function<QWidget*(int digit)>& key, QWidget* deleteKey,
                  int keySize);

// A key typed on a PIN entry: a digit (of the main keys or the keypad) enters it, Backspace or Delete takes
// the last one back, both only outside a cooldown. Answers whether the key was one of those.
bool handlePinKey(const QKeyEvent& event, const UnlockFeature::State* state,
                  const std::function<void(int digit)>& enterDigit, const std::function<void()>& deleteDigit);

// A line of the unlock sheet's small text, wrapped and centred.
TintedLabel* sheetNote(ColorFunction color, QWidget* parent);

// The sheet's hint at what to do once attempts failed.
TintedLabel* sheetHint(const LocalizationManager& texts, QWidget* parent);

// Shows the count-down of a running cooldown on `line`, in the words of `key`; hides the line otherwise.
void showCooldown(TintedLabel* line, const UnlockFeature::State& state, const LocalizationManager& texts,
                  const char* key);

}  // namespace lumenvale
