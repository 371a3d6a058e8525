/*
 * Gathers each window's scenes once into one list that lives as long as the process.
 */
#include "Scenes.h"

namespace lumenvale::screenshots {

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = [] {
        std::vector<Scene> list;
        // Settings scenes come first, then the lock screen's, and main renders them in this order.
        for (auto windowScenes : {&settingsScenes, &lockScreenScenes}) {
            for (Scene& scene : windowScenes()) {
                list.push_back(std::move(scene));
            }
        }
        return list;
    }();
    return all;
}

}  // namespace lumenvale::screenshots
