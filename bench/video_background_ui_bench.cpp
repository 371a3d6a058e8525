// The lock screen's video background on two 1920x1080 screens side by side, spanning both (one decoder),
// for 20 s of a 1080p30 clip: the process CPU time per second of playback next to FFmpeg decoding the same
// clip at its own pace and discarding the pictures (a floor for decoding alone), and the resident memory
// over the run.
//
//   video_background_ui_bench [clip] [seconds] [rounds]
//
// It runs 3 rounds by default, each between two runs of the floor, and prints the median ratio.
//
// Without a clip the benchmark makes one (kept in /tmp for the next run): H.264 High, CRF 23, about
// 8 Mbit/s of a moving test picture with film grain, as a camera video has. The platform is the one
// QT_QPA_PLATFORM names, offscreen when there is no display.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Features/Lock/VideoBackgroundView.h"
#include "Platform/QtMainExecutor.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace lumenvale;

struct Usage {
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

double seconds(const timeval& value) {
    return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6;
}

double processCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs a program to its end; its CPU time and how long it took.
Usage run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

fs::path makeClip(int seconds) {
    const fs::path folder = "/tmp/lumenvale-video-bench";
    fs::create_directories(folder);
    const fs::path clip = folder / ("grain-1080p30-" + std::to_string(seconds) + "s.mp4");
    if (fs::exists(clip)) {
        return clip;
    }
    std::printf("making %s ...\n", clip.c_str());
    std::fflush(stdout);
    const fs::path partial = folder / "partial.mp4";
    run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         "testsrc2=size=1920x1080:rate=30,noise=alls=6:allf=t", "-t", std::to_string(seconds), "-pix_fmt",
         "yuv420p", "-c:v", "libx264", "-preset", "medium", "-crf", "23", partial.string()});
    fs::rename(partial, clip);
    return clip;
}

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The CPU seconds of this process's threads named `name` (FFmpeg's threads inherit the decode thread's).
double threadCpu(const std::string& name) {
    double total = 0;
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name) {
            continue;
        }
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // Fields after the name in parentheses: state is 3rd; utime and stime are the 14th and 15th.
        std::size_t at = line.rfind(')');
        std::vector<std::string> fields;
        std::string field;
        for (std::size_t i = at + 2; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == ' ') {
                fields.push_back(field);
                field.clear();
            } else {
                field += line[i];
            }
        }
        total += (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
    }
    return total;
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

struct Round {
    double cpuPerSecond = 0;
    double decodePerSecond = 0;
    double paintsPerSecond = 0;
    std::vector<long> resident;  // KiB, once a second
};

// Plays the clip on two spanning 1920x1080 views for `seconds`.
Round play(QApplication& app, const fs::path& clip, int seconds) {
    const ScreenRect left{0, 0, 1920, 1080};
    const ScreenRect right{1920, 0, 1920, 1080};
    std::vector<std::unique_ptr<QWidget>> windows;
    PaintCounter counter;
    for (const ScreenRect& screen : {left, right}) {
        auto window = std::make_unique<QWidget>();
        window->resize(1920, 1080);
        auto* view = new VideoBackgroundView(clip, VideoLoopType::normal,
                                             ScreenSpanInfo{screen, screen.x, 0, 3840, 1080}, window.get());
        view->setGeometry(0, 0, 1920, 1080);
        view->installEventFilter(&counter);
        window->show();
        windows.push_back(std::move(window));
    }
    Round round;
    const double cpuAtStart = processCpu();
    QElapsedTimer wall;
    wall.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { round.resident.push_back(residentKiB()); });
    sampler.start(1000);
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    round.cpuPerSecond = (processCpu() - cpuAtStart) / elapsed;
    round.decodePerSecond = threadCpu("lumenvale-video") / elapsed;
    round.paintsPerSecond = counter.paints / 2.0 / elapsed;
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    const int playSeconds = argc > 2 ? std::atoi(argv[2]) : 20;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const fs::path clip = argc > 1 && argv[1][0] != '\0' ? fs::path(argv[1]) : makeClip(playSeconds);
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    auto executor = std::make_shared<QtMainExecutor>();
    auto values = std::make_shared<DependencyValues>(DependencyContext::test);
    values->set<ContinuousClockKey>(std::make_shared<ContinuousClock>(executor));
    DependencyValues::setProcessDefault(values);

    std::printf("clip: %s; %d rounds of %d s of playback; platform %s\n", clip.c_str(), rounds, playSeconds,
                qPrintable(QApplication::platformName()));
    std::fflush(stdout);
    const std::vector<std::string> decodeOnly{"ffmpeg", "-v",          "error", "-re",
                                              "-i",     clip.string(), "-t",    std::to_string(playSeconds),
                                              "-f",     "null",        "-"};
    // The floor is taken before and after each round, so that the machine's changing load weighs on both
    // sides alike.
    auto floorPerSecond = [&] {
        const Usage usage = run(decodeOnly);
        return usage.cpuSeconds / usage.wallSeconds;
    };
    double floorBefore = floorPerSecond();
    std::vector<double> ratios;
    std::vector<long> endOfRound;
    for (int index = 1; index <= rounds; ++index) {
        const Round round = play(app, clip, playSeconds);
        const double floorAfter = floorPerSecond();
        const double floor = (floorBefore + floorAfter) / 2;
        ratios.push_back(round.cpuPerSecond / floor);
        std::printf(
            "round %d: decode-only floor (ffmpeg -re … -f null -) %.3f CPU s/s; two spanning 1920x1080 "
            "views, "
            "one decoder: %.3f CPU s/s (decode and scale threads %.3f, painting and the rest %.3f), "
            "%.1f frames painted per second per view; ratio %.2f\n",
            index, floor, round.cpuPerSecond, round.decodePerSecond,
            round.cpuPerSecond - round.decodePerSecond, round.paintsPerSecond, ratios.back());
        if (round.resident.size() >= 4) {
            const auto settled = round.resident.begin() + 2;  // after the first two seconds
            std::printf(
                "  resident memory: %ld MiB after 2 s, %ld..%ld MiB from then on, %ld MiB at the end\n",
                *settled / 1024, *std::min_element(settled, round.resident.end()) / 1024,
                *std::max_element(settled, round.resident.end()) / 1024, round.resident.back() / 1024);
            endOfRound.push_back(round.resident.back());
        }
        std::fflush(stdout);
        floorBefore = floorAfter;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio: %.2f x the decode-only floor (target <= 1.5)\n", ratios[ratios.size() / 2]);
    if (endOfRound.size() >= 2) {
        std::printf("resident memory at the end of the first and the last round: %ld and %ld MiB\n",
                    endOfRound.front() / 1024, endOfRound.back() / 1024);
    }
    return 0;
}
