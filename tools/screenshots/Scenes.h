#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Stage.h"

namespace lumenvale::screenshots {

// One picture: a window built over a stage and left ready to grab. The file is "<name>-<theme>-<lang>.png",
// or "<name>-<lang>.png" for a window that looks the same in the light and the dark look.
struct Scene {
    const char* name;
    std::function<std::unique_ptr<QWidget>(Stage& stage)> make;
    bool followsTheme = true;
};

// Every scene, in the README's order: each window's scenes, in a file of their own, listed in Scenes.cpp.
const std::vector<Scene>& scenes();

// The settings page, the unlock-method page and the first-run set-up.
std::vector<Scene> settingsScenes();

// The lock screen at rest and while a PIN is typed.
std::vector<Scene> lockScreenScenes();

}  // namespace lumenvale::screenshots
