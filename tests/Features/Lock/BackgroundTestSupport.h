#pragma once

// What the background and preview tests share: playback on the real clock of the Qt loop, a faked
// reverser, the pictures a view paints, and the decode threads that are running.

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Clients/Fakes/FakeVideoReverser.h"
#include "Platform/QtMainExecutor.h"
#include "Runtime/Clock.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "support/PictureClips.h"
#include "support/TestFiles.h"

namespace lumenvale::testing {

struct BackgroundFixture {
    ScratchFolder home;
    std::shared_ptr<QtMainExecutor> executor = std::make_shared<QtMainExecutor>();
    std::shared_ptr<FakeVideoReverser> reverser = FakeVideoReverser::make(home.path() / "VideoCache");
    DependencyScope scope{withDependencies(DependencyValues::current(), [this](DependencyValues& d) {
        d.set<ContinuousClockKey>(std::make_shared<ContinuousClock>(executor));
        d.set<VideoReverserClientKey>(reverser->client());
    })};

    std::filesystem::path clip(const std::string& name, const PictureClipSpec& recipe) {
        const std::filesystem::path path = home.path() / name;
        EXPECT_TRUE(writePictureClip(path, recipe)) << name;
        return path;
    }
};

// The picture a widget paints, as a window would show it.
inline QImage painted(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb paintedAt(QWidget& widget, int x, int y) {
    return painted(widget).pixel(x, y);
}

// The grey frame index a view shows in its middle, -1 for none of them.
inline int greyShown(QWidget& widget) {
    return frameOfGrey(qGreen(paintedAt(widget, widget.width() / 2, widget.height() / 2)));
}

// The frames a view shows for `span` of real time, each change once, in order.
inline std::vector<int> watchFrames(QWidget& widget, std::chrono::milliseconds span) {
    std::vector<int> seen;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        const int frame = greyShown(widget);
        if (frame >= 0 && (seen.empty() || seen.back() != frame)) {
            seen.push_back(frame);
        }
        QTest::qWait(5);
    }
    return seen;
}

// The decode threads of the process (FFmpeg's own threads carry their name too).
inline int decodeThreadCount() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "lumenvale-video" ? 1 : 0;
    }
    return count;
}

}  // namespace lumenvale::testing
