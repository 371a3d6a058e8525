/*
 * Checks runningAppImage against real files in a scratch folder: a fake image, a mount holding our
 * program, a second mount whose name is a text prefix of ours, and a link to our mount. Each case
 * gives the image and mount values as if from the environment, plus the executable path. Only the
 * cases where the executable lies inside the named mount are expected to return the image path. A
 * last test checks that runningExecutable names the same file as /proc/self/exe.
 */
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Process/RunningAppImage.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// An image file, its mount with our program inside, and another image's mount: a terminal or an editor
// shipped as an AppImage passes its own $APPIMAGE and $APPDIR to everything started from it.
TEST(RunningAppImage, IsBelievedOnlyWhenTheExecutableRunsInsideTheImagesMount) {
    // All files and folders for the cases are created under this scratch folder.
    ScratchFolder scratch;
    const fs::path image = scratch.path() / "Lumenvale.AppImage";
    // The image must exist as a regular file; the "not a file" case passes the scratch folder
    // itself in its place.
    testing::writeFile(image, "image", 0755);
    const fs::path mount = scratch.path() / ".mount_Lumen1";
    const fs::path program = mount / "usr" / "bin" / "lumenvale";
    testing::writeFile(program, "program", 0755);
    // This exists as a real directory, so the case using it fails on where the program lies, not
    // on a missing path.
    const fs::path otherMount = scratch.path() / ".mount_Lumen";  // a prefix of ours as text only
    fs::create_directories(otherMount);
    // A symlink to the real mount; the case that names it is still believed, so the mount path has
    // to be resolved before the containment check.
    fs::create_symlink(mount, scratch.path() / "linked-mount");

    // A nullopt image or mount is passed on as a null pointer, as for an unset environment
    // variable.
    struct Case {
        const char* name;
        std::optional<std::string> image;
        std::optional<std::string> mount;
        fs::path executable;
        bool believed;
    };
    const Case cases[] = {
        {"our own image", image.string(), mount.string(), program, true},
        {"its mount named through a link", image.string(), (scratch.path() / "linked-mount").string(),
         program, true},
        {"an installed program", std::nullopt, std::nullopt, "/usr/bin/lumenvale", false},
        {"another image's variables", image.string(), otherMount.string(), "/usr/bin/lumenvale", false},
        {"a mount that is a prefix only as text", image.string(), otherMount.string(), program, false},
        {"no mount named", image.string(), std::nullopt, program, false},
        {"a mount that is gone", image.string(), (scratch.path() / "gone").string(), program, false},
        {"an image that is not a file", scratch.path().string(), mount.string(), program, false},
        {"an image that is gone", (scratch.path() / "gone.AppImage").string(), mount.string(), program,
         false},
        {"relative variables", "Lumenvale.AppImage", ".mount_Lumen1", program, false},
        {"the mount itself", image.string(), mount.string(), mount, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = runningAppImage(c.image ? c.image->c_str() : nullptr,
                                           c.mount ? c.mount->c_str() : nullptr, c.executable);
        // A believed case must return exactly the image string it was given; every other case must
        // return nullopt.
        EXPECT_EQ(found, c.believed ? std::optional<fs::path>(*c.image) : std::nullopt);
    }
}

TEST(RunningAppImage, TheRunningExecutableIsThisProgram) {
    // fs::equivalent compares the files both paths resolve to, so a differently spelled path to
    // the same binary still passes.
    EXPECT_TRUE(fs::equivalent(runningExecutable(), "/proc/self/exe"));
}

}  // namespace
}  // namespace lumenvale
