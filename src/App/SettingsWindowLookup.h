#pragma once

#include <QString>

#include <array>
#include <string_view>

class QLineEdit;
class QWidget;

namespace lumenvale {

// The words one of which the settings window's title holds in every language, tried in this order as
// plain, case-sensitive substrings.
inline constexpr std::array<std::string_view, 7> kSettingsWindowTitleWords{
    "Lumenvale", "Settings", "설정", "設定", "设置", "Paramètres", "Configuración"};

// The property our settings window carries (true), so that a window of another kind whose title happens
// to hold a title word is never taken for it.
inline constexpr char kSettingsWindowMarker[] = "lumenvaleSettingsWindow";

bool hasSettingsTitleWord(const QString& title);

// The first visible top-level window whose title holds a title word; none when there is no such window.
QWidget* findSettingsWindow();

// A visible window with a title word that carries the settings-window marker.
bool isSettingsWindow(const QWidget* window);

// Depth first, parent before children, from `from`: the first text field that is shown, enabled and
// editable; none when there is no such field.
QLineEdit* findFirstEditableTextField(QWidget* from);

// Activates the application and makes `window` the front, key window.
void bringWindowToFront(QWidget* window);

}  // namespace lumenvale
