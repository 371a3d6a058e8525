// Reverses 1080p30 clips of 5, 20 and 60 seconds with the reverser and, in the same run, with
// `ffmpeg -i clip -vf reverse -c:v libx264 -preset veryfast -b:v 10M out.mp4`, and prints the wall time and
// the peak resident memory of each. Each reversal runs in a child process of its own, so the peaks do not
// mix. The clips are made once with the ffmpeg program and kept in the folder given as the first argument
// (default: a folder under the temporary folder).
//
//   video_reverser_bench [folder] [seconds…]

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Services/VideoReversalPipeline.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Measure {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

Measure finish(pid_t child, std::chrono::steady_clock::time_point started) {
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) {
        return {};
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, std::chrono::duration<double>(elapsed).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0};
}

Measure runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return {};
    }
    return finish(child, started);
}

Measure runReverser(const fs::path& clip, const fs::path& output) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const auto made = lumenvale::VideoReversalPipeline::createReversedVideo(clip, output, {});
        std::_Exit(made ? 0 : 1);
    }
    return finish(child, started);
}

// A camera-like clip: moving test pattern with grain, so that the encoder has real work to do.
bool makeClip(const fs::path& path, int seconds) {
    if (fs::exists(path)) {
        return true;
    }
    const fs::path part = path.string() + ".part.mp4";
    const auto made = runProgram(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         "testsrc2=size=1920x1080:rate=30:duration=" + std::to_string(seconds) + ",noise=alls=12:allf=t",
         "-c:v", "libx264", "-preset", "veryfast", "-b:v", "12M", "-pix_fmt", "yuv420p", part.string()});
    if (!made.ok) {
        return false;
    }
    fs::rename(part, path);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "lumenvale-reverser-bench";
    std::vector<int> lengths;
    for (int i = 2; i < argc; ++i) {
        lengths.push_back(std::atoi(argv[i]));
    }
    if (lengths.empty()) {
        lengths = {5, 20, 60};
    }
    fs::create_directories(folder);

    std::printf("1080p30 reversal, 10 Mbit/s H.264: reverser vs ffmpeg -vf reverse (veryfast), %u cores\n",
                std::thread::hardware_concurrency());
    std::printf("%8s | %12s %12s %7s | %14s %14s\n", "clip", "reverser s", "ffmpeg s", "ratio",
                "reverser MiB", "ffmpeg MiB");
    for (int seconds : lengths) {
        const fs::path clip = folder / ("clip" + std::to_string(seconds) + "s.mp4");
        if (!makeClip(clip, seconds)) {
            std::fprintf(stderr, "could not make %s (is ffmpeg installed?)\n", clip.c_str());
            return 1;
        }
        const fs::path ours = folder / "reverser_out.mp4";
        const fs::path theirs = folder / "ffmpeg_out.mp4";
        const Measure reverser = runReverser(clip, ours);
        const Measure ffmpeg =
            runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", clip.string(), "-vf",
                        "reverse", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "10M", theirs.string()});
        std::printf("%7ds | %12.2f %12.2f %7.2f | %14.0f %14.0f%s\n", seconds, reverser.seconds,
                    ffmpeg.seconds, reverser.seconds / ffmpeg.seconds, reverser.peakMiB, ffmpeg.peakMiB,
                    reverser.ok && ffmpeg.ok ? "" : "  (a run failed)");
        std::fflush(stdout);
        fs::remove(ours);
        fs::remove(theirs);
    }
    return 0;
}
