#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Stage.h"

namespace lumenvale::screenshots {

// One picture: a window built over a stage and left ready to grab. The file is "<name>-<theme>-<lang>.png".
struct Scene {
    const char* name;
    std::function<std::unique_ptr<QWidget>(Stage& stage)> make;
};

// Every scene, in the README's order: each window's scenes, in a file of their own, listed in Scenes.cpp.
const std::vector<Scene>& scenes();

// The settings page and the first-run set-up.
std::vector<Scene> settingsScenes();

}  // namespace lumenvale::screenshots
