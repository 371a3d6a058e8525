/*
 * Finds and raises the settings window among the application's top-level widgets by a word in its
 * title, and, for isSettingsWindow, also by the marker property. Also searches a widget tree for
 * the first editable line edit.
 */
#include "App/SettingsWindowLookup.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

namespace lumenvale {

bool hasSettingsTitleWord(const QString& title) {
    // One listed word anywhere in the title is enough. A title holding "Lumenvale" matches on the
    // first word.
    for (std::string_view word : kSettingsWindowTitleWords) {
        if (title.contains(QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size())),
                           Qt::CaseSensitive)) {
            return true;
        }
    }
    return false;
}

QWidget* findSettingsWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // This checks only the title, not the marker, so it returns the first visible top-level
        // window in the order QApplication lists them.
        if (window->isVisible() && hasSettingsTitleWord(window->windowTitle())) {
            return window;
        }
    }
    return nullptr;
}

bool isSettingsWindow(const QWidget* window) {
    return window && window->isVisible() && hasSettingsTitleWord(window->windowTitle()) &&
           window->property(kSettingsWindowMarker).toBool();
}

QLineEdit* findFirstEditableTextField(QWidget* from) {
    if (!from) {
        return nullptr;
    }
    if (auto* field = qobject_cast<QLineEdit*>(from);
        field && !field->isReadOnly() && field->isVisible() && field->isEnabled()) {
        return field;
    }
    for (QObject* child : from->children()) {
        // Child widgets that are windows of their own are skipped, so the search stays inside the
        // window it started in.
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) {
            if (QLineEdit* found = findFirstEditableTextField(widget)) {
                return found;
            }
        }
    }
    return nullptr;
}

void bringWindowToFront(QWidget* window) {
    if (!window) {
        return;
    }
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
}

}  // namespace lumenvale
