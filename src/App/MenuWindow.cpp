/*
 * Draws the visible rows as a small window of widgets: flat buttons, labels, progress bars and
 * lines. `render` rebuilds all widgets when the sequence of visible keys changes, and otherwise
 * updates only the rows whose data changed. That relies on `widgets_` and `shown_` staying aligned
 * index by index, and buttons emit `commandChosen` with their row's command.
 */
#include "App/MenuWindow.h"

#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/MenuRowStyle.h"
#include "App/SymbolIcons.h"

namespace lumenvale {

MenuWindow::MenuWindow() : layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("menuWindow"));
    setWindowTitle(QStringLiteral("Lumenvale"));
    setWindowIcon(applicationIcon());
    // Closing this window, which may be the app's only visible one, does not end the tray app.
    setAttribute(Qt::WA_QuitOnClose, false);
    layout_->setContentsMargins(12, 12, 12, 12);
    layout_->setSpacing(4);
    // A fixed-size layout makes the window resize itself whenever rows come or go.
    layout_->setSizeConstraint(QLayout::SetFixedSize);
}

void MenuWindow::bringForward() {
    show();
    raise();
    activateWindow();
}

void MenuWindow::render(const std::vector<MenuRow>& rows) {
    std::vector<MenuRow> shown;
    for (const MenuRow& row : rows) {
        if (row.visible) {
            shown.push_back(row);
        }
    }
    // Same means the same keys in the same order. A row turning visible changes the count and
    // forces a rebuild, while new text or progress only updates.
    bool same = shown.size() == shown_.size();
    for (std::size_t i = 0; same && i < shown.size(); ++i) {
        same = shown[i].key == shown_[i].key;
    }
    if (!same) {
        rebuild(shown);
        return;
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Rows are compared whole, so widgets of unchanged rows are left untouched.
        if (!(shown[i] == shown_[i])) {
            update(widgets_[i], shown[i]);
        }
    }
    // shown_ is replaced only after the loop, which compares against the old rows.
    shown_ = std::move(shown);
}

void MenuWindow::rebuild(const std::vector<MenuRow>& shown) {
    for (QWidget* widget : widgets_) {
        layout_->removeWidget(widget);
        // deleteLater is used because the click that led here may still be running in one of these
        // buttons.
        widget->deleteLater();
    }
    widgets_.clear();
    for (const MenuRow& row : shown) {
        QWidget* widget = nullptr;
        switch (row.kind) {
            case MenuRowKind::divider: {
                auto* line = new QFrame(this);
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Sunken);
                widget = line;
                break;
            }
            case MenuRowKind::progress: {
                auto* bar = new QProgressBar(this);
                // A range of 0 to 1000 gives steps of a tenth of a percent. update scales progress
                // by 1000 and truncates, so 0.4567 becomes 456.
                bar->setRange(0, 1000);
                bar->setTextVisible(false);
                bar->setFixedWidth(150);
                widget = bar;
                break;
            }
            case MenuRowKind::text:
                widget = new QLabel(this);
                break;
            case MenuRowKind::button: {
                auto* button = new QPushButton(this);
                button->setFlat(true);
                button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 8px;"));
                const MenuCommand command = row.command;
                connect(button, &QPushButton::clicked, this,
                        [this, command] { emit commandChosen(command); });
                widget = button;
                break;
            }
        }
        // The object name is the key's name, as in "lockPending", so a row's widget can be found
        // by it.
        widget->setObjectName(
            QString::fromUtf8(name(row.key).data(), static_cast<int>(name(row.key).size())));
        layout_->addWidget(widget);
        widgets_.push_back(widget);
        // New widgets get their content through the same update that later changes use.
        update(widget, row);
    }
    shown_ = shown;
}

void MenuWindow::update(QWidget* widget, const MenuRow& row) {
    const QString text = QString::fromStdString(row.text);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(text);
        button->setEnabled(row.enabled);
        button->setIcon(menuRowIcon(row, palette()));
        // The shortcut is parsed in portable form and shown in native form as the tooltip. An
        // empty string gives an empty sequence, which clears any earlier shortcut.
        const QKeySequence shortcut(QString::fromStdString(row.shortcut), QKeySequence::PortableText);
        button->setShortcut(shortcut);
        button->setToolTip(shortcut.toString(QKeySequence::NativeText));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
        QPalette colours = label->palette();
        // The colour is picked from the window's palette but set into the label's own WindowText
        // role.
        colours.setColor(QPalette::WindowText, menuRowColor(row.color, palette()));
        label->setPalette(colours);
    } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        // A missing progress value shows as an empty bar.
        bar->setValue(static_cast<int>(row.progress.value_or(0) * 1000));
    }
}

}  // namespace lumenvale
