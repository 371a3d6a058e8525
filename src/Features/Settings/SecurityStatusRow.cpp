/*
 * Lays out one credential row as a framed symbol, a title, a stretch, then a status label, an
 * action button and a delete button. setStatus stores the Status and decides which of the label
 * and the two buttons are visible and what they say. The buttons' click handlers read status_ at
 * click time, so each setStatus swaps the callbacks without reconnecting anything.
 */
#include "Features/Settings/SecurityStatusRow.h"

#include <QHBoxLayout>

#include <utility>

#include "Components/NamedSymbolView.h"
#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/SymbolTextRow.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

SecurityStatusRow::SecurityStatusRow(std::string icon, ColorFunction iconColor, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    row->addWidget(framedSymbol(new NamedSymbolView(std::move(icon), 20, iconColor), 24, this), 0,
                   Qt::AlignVCenter);
    title_ = new TintedLabel(nullptr, Font::rowTitle(), this);
    title_->setObjectName("statusRowTitle");
    title_->setMinimumWidth(80);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    statusLabel_ = new SymbolTextRow(Symbol::circle, 15, SystemColor::secondaryLabel, Font::system(13), 6,
                                     SymbolTextRow::Placement::leading, this);
    statusLabel_->setObjectName("statusLabel");
    row->addWidget(statusLabel_, 0, Qt::AlignVCenter);
    actionButton_ =
        new StyledButton(QString(), StyledButton::Style::borderedProminent, QMargins(8, 2, 8, 2), this);
    actionButton_->setObjectName("actionButton");
    actionButton_->setFont(Font::system(12));
    row->addWidget(actionButton_, 0, Qt::AlignVCenter);
    deleteButton_ = new StyledButton(QString(), StyledButton::Style::bordered, QMargins(8, 2, 8, 2), this);
    deleteButton_->setObjectName("deleteButton");
    deleteButton_->setFont(Font::system(12));
    QPalette destructive = deleteButton_->palette();
    // The delete button's text colour is resolved to red once here, from the button's own palette.
    destructive.setColor(QPalette::ButtonText, SystemColor::red(destructive));
    deleteButton_->setPalette(destructive);
    row->addWidget(deleteButton_, 0, Qt::AlignVCenter);

    // The callback is looked up when the click happens, so a status without onAction turns a click
    // into nothing.
    connect(actionButton_, &QPushButton::clicked, this, [this] {
        if (status_.onAction) {
            status_.onAction();
        }
    });
    connect(deleteButton_, &QPushButton::clicked, this, [this] {
        if (status_.onDelete) {
            status_.onDelete();
        }
    });
}

void SecurityStatusRow::setTitle(const QString& title) {
    title_->setText(title);
}

QPushButton* SecurityStatusRow::deleteButton() const {
    return deleteButton_;
}

void SecurityStatusRow::setStatus(Status status) {
    status_ = std::move(status);
    // An action counts only with both a callback and a title. A callback with an empty title
    // leaves the button hidden, and a configured credential never shows the action button.
    const bool hasAction = status_.onAction && !status_.actionTitle.isEmpty();
    const bool hasDelete = static_cast<bool>(status_.onDelete);
    bool showLabel = true;
    bool showAction = false;
    bool showDelete = false;
    // Example: a custom status with onAction, a title and onDelete shows its own symbol and text
    // plus both buttons. The same status without customStatus but with isConfigured true shows the
    // green "configured" text and only the delete button.
    if (status_.customStatus) {
        statusLabel_->symbolView()->setSymbol(status_.customStatus->icon);
        statusLabel_->setTint(status_.customStatus->color);
        statusLabel_->setText(status_.customStatus->text);
        showAction = hasAction;
        showDelete = hasDelete;
    } else if (status_.isConfigured) {
        statusLabel_->symbolView()->setSymbol(Symbol::checkmarkCircleFill);
        statusLabel_->setTint(SystemColor::green);
        statusLabel_->setText(toQString(localized("unlockMethod.configured")));
        showDelete = hasDelete;
    } else if (hasAction) {
        showLabel = false;
        showAction = true;
    } else {
        // Here the symbol and the text are tinted separately: gray for the symbol, the secondary
        // label colour for the text.
        statusLabel_->symbolView()->setSymbol(Symbol::xmarkCircle);
        statusLabel_->symbolView()->setTint(SystemColor::gray);
        statusLabel_->label()->setTint(SystemColor::secondaryLabel);
        statusLabel_->setText(toQString(localized("unlockMethod.notSet")));
    }
    statusLabel_->setVisible(showLabel);
    actionButton_->setVisible(showAction);
    // Texts and the enabled flag are set even on hidden buttons, so a later status that only
    // changes visibility shows current text.
    actionButton_->setText(status_.actionTitle);
    actionButton_->setEnabled(status_.buttonsEnabled);
    // The new text can change the button's size hint, so the layout is told to measure it again.
    actionButton_->updateGeometry();
    deleteButton_->setVisible(showDelete);
    deleteButton_->setText(toQString(localized("unlockMethod.delete")));
    deleteButton_->setEnabled(status_.buttonsEnabled);
    deleteButton_->updateGeometry();
}

}  // namespace lumenvale
