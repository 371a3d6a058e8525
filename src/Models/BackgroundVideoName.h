#pragma once

#include <optional>
#include <string>

namespace lumenvale {

// The name of the file the user chose as the lock screen's background. The settings record keeps the path
// of our copy of it ("lockscreen_background.mp4"), a name the user never gave; this is the name the settings
// window shows. It is kept in the user defaults beside the record, with the path of the copy it names, so a
// record that points elsewhere never takes it.
struct BackgroundVideoName {
    // The name chosen for the copy at `copyPath`; none when it was not recorded for that copy.
    static std::optional<std::string> load(const std::string& copyPath);
    static void save(const std::string& copyPath, const std::string& name);
    static void forget();
};

}  // namespace lumenvale
