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

// Every scene, in the README's order. A window of another part of the app adds its scene here.
const std::vector<Scene>& scenes();

}  // namespace lumenvale::screenshots
