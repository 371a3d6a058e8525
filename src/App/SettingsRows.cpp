/*
 * Small factories for settings rows: labels in the row fonts, a horizontal row with equal top and
 * bottom padding, and a vertical text column. A switch row combines these, with a title and an
 * optional description on the left and a toggle on the right. observeLanguage wraps a language
 * callback so that it runs queued on the owner's event loop, and only while the owner still
 * exists.
 */
#include "App/SettingsRows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Components/StyleTokens.h"
#include "Components/TintedLabel.h"
#include "Components/ToggleSwitch.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

TintedLabel* rowTitle(QString(), QWidget* parent) {
    return new TintedLabel(nullptr, Font::rowTitle(), parent);
}

TintedLabel* rowDescription(QString(), QWidget* parent) {
    // Word wrap lets a long description grow downward instead of widening the row.
    auto* label = new TintedLabel(SystemColor::secondaryLabel, Font::descriptionText(), parent);
    label->setWordWrap(true);
    return label;
}

TintedLabel* SettingsRows::text(qreal size, QFont::Weight weight, ColorFunction tint, QWidget* parent) {
    return new TintedLabel(tint, Font::system(size, weight), parent);
}

SettingsRows::SwitchRow SettingsRows::switchRow(bool withDescription, int vertical, QWidget* parent) {
    SwitchRow made;
    made.row = new QWidget(parent);
    auto* layout = row(made.row, vertical);
    // With a null host, this is a loose layout that addLayout below takes into the row.
    auto* texts = column(nullptr, 2);
    made.title = rowTitle(QString(), made.row);
    texts->addWidget(made.title);
    if (withDescription) {
        made.description = rowDescription(QString(), made.row);
        texts->addWidget(made.description);
    }
    // Stretch 1 gives the texts all spare width, while the toggle keeps its own size.
    layout->addLayout(texts, 1);
    made.toggle = new ToggleSwitch(made.row);
    layout->addWidget(made.toggle, 0, Qt::AlignVCenter);
    return made;
}

QHBoxLayout* SettingsRows::row(QWidget* host, int vertical) {
    auto* layout = new QHBoxLayout(host);
    // The vertical padding goes above and below the row, with none on the sides.
    layout->setContentsMargins(0, vertical, 0, vertical);
    layout->setSpacing(8);
    return layout;
}

QVBoxLayout* SettingsRows::column(QWidget* host, int spacing) {
    auto* layout = host ? new QVBoxLayout(host) : new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

ObserverToken observeLanguage(QWidget* owner, std::function<void()> changed) {
    return LocalizationManager::shared().observe(
        [owner = QPointer<QWidget>(owner), changed = std::move(changed)] {
            // The callback runs on a later turn of the event loop, not inside the notifying call.
            QMetaObject::invokeMethod(
                owner,
                [owner, changed] {
                    if (owner) {
                        changed();
                    }
                },
                Qt::QueuedConnection);
        });
}

}  // namespace lumenvale
