/*
 * Tests replaceFileAtomically, writeAll and UniqueFd on real files, pipes and descriptors. On
 * success, new content is written to a temporary file beside the target, and that file then takes
 * the target's name. So the given mode is exact whatever the umask or old mode, a link at the
 * target is replaced rather than followed, and a hard link to the old file keeps the old content.
 * Failure cases snapshot the folder listing, the target's content and the count of open
 * descriptors, then compare them after the call and check which step the error names. The writeAll
 * tests interrupt blocked pipe writes with timer signals and write into a pipe nobody reads.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Services/AtomicFile.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::writeFile;
using Step = AtomicReplaceError::Step;

// The mode of the entry itself, not of what a link points to.
mode_t entryMode(const fs::path& path) {
    // Zero-initialised, so a failed lstat records a test failure and returns mode 0.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// Errors are ignored, so a missing folder lists as empty. Names are sorted so comparisons do not
// depend on directory order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Counts the entries of /proc/self/fd, which is Linux-only. The tests compare counts taken the
// same way before and after, not absolute numbers.
std::size_t openDescriptorCount() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// Sets the process umask for one scope and restores the previous one on destruction. It is not
// copyable, so the restore happens once.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// Each case gives the requested mode, the umask in force during the call, and optionally the mode
// of an old file already at the target.
struct ModeCase {
    const char* name;
    mode_t mode;
    mode_t umask;
    std::optional<mode_t> existingMode;  // none: the target does not exist yet
};

class AtomicReplaceMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(AtomicReplaceMode, TheTargetGetsTheNewContentWithExactlyTheGivenMode) {
    const ModeCase& c = GetParam();
    ScratchFolder scratch;
    const fs::path target = scratch.path() / "data" / "file.txt";
    fs::create_directories(target.parent_path());
    // A second name for the old file. Replacing the target must leave this name on the old
    // content.
    const fs::path oldLink = scratch.path() / "old-link";
    if (c.existingMode) {
        writeFile(target, "old content", *c.existingMode);
        fs::create_hard_link(target, oldLink);
    }

    // Set after the old file is written, so the umask affects only the replace call.
    const ScopedUmask mask(c.umask);
    // The explicit length keeps the embedded NUL, so the test shows the content is written as
    // bytes and not cut at the first NUL.
    const auto replaced = replaceFileAtomically(target, c.mode, std::string("new\0content", 11));
    ASSERT_TRUE(replaced) << replaced.error().code.message();

    EXPECT_EQ(testing::readFile(target).value_or("<unreadable>"), std::string("new\0content", 11));
    EXPECT_TRUE(S_ISREG(entryMode(target)));
    // Masking with 07777 drops the file-type bits. For example, 0644 under umask 077 would come
    // out as 0600 if the umask applied, but the expected result is 0644.
    EXPECT_EQ(entryMode(target) & 07777, c.mode);
    // Only the target remains in its folder, so the temporary file was renamed or removed.
    EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"file.txt"}) << "no temporary file";
    if (c.existingMode) {
        // Replaced, never rewritten in place: whoever holds the old file still has all of it.
        EXPECT_EQ(testing::readFile(oldLink).value_or("<unreadable>"), "old content");
    }
}

INSTANTIATE_TEST_SUITE_P(Services, AtomicReplaceMode,
                         ::testing::Values(ModeCase{"NewPrivateFile", 0600, 022, std::nullopt},
                                           ModeCase{"TheModeWinsOverTheUmask", 0644, 077, std::nullopt},
                                           ModeCase{"AReadableFileBecomesPrivate", 0600, 022, mode_t{0644}},
                                           ModeCase{"APrivateFileBecomesReadable", 0644, 022, mode_t{0600}}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

// The writer gets one descriptor and is called exactly once. It writes 64 chunks of 64 KiB (4
// MiB), with the chunk letter cycling back to 'a' after 26 chunks.
TEST(AtomicReplace, TheWriterStreamsIntoAPrivateCloseOnExecFileBesideTheTarget) {
    ScratchFolder scratch;
    const fs::path target = scratch.path() / "stream.bin";
    std::string expected;
    int calls = 0;
    const auto replaced = replaceFileAtomically(target, 0600, [&](int fd) -> std::error_code {
        ++calls;
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "a child started meanwhile must not inherit it";
        // The file being written is not visible under the target's name yet.
        EXPECT_FALSE(fs::exists(target));
        for (int chunk = 0; chunk < 64; ++chunk) {
            const std::string piece(64 * 1024, static_cast<char>('a' + chunk % 26));
            expected += piece;
            // The writer returns the first write error, which would make the replace fail.
            if (const std::error_code error = writeAll(fd, piece)) {
                return error;
            }
        }
        return {};
    });
    ASSERT_TRUE(replaced) << replaced.error().code.message();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(testing::readFile(target).value_or("<unreadable>"), expected);
}

// One failure scenario: how to build the scratch folder, the writer, an optional hook called with
// the temporary path before the rename, and the expected step and errno.
struct FailureCase {
    const char* name;
    // Prepares the scratch folder; answers the target to replace.
    std::function<fs::path(const fs::path& scratch)> arrange;
    AtomicFileWriter writer;
    std::function<std::error_code(const fs::path&)> beforeRename;
    Step step;
    std::errc code;
};

fs::path existingFile(const fs::path& scratch) {
    writeFile(scratch / "target", "old content");
    return scratch / "target";
}

// The partial write itself must succeed before the writer reports the disk as full.
std::error_code writesPartlyThenFails(int fd) {
    EXPECT_FALSE(writeAll(fd, "half of the new"));
    return std::make_error_code(std::errc::no_space_on_device);
}

std::error_code writesEverything(int fd) {
    return writeAll(fd, "new content");
}

class AtomicReplaceFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AtomicReplaceFailure, AnswersTheStepAndErrorAndLeavesTheFolderAsItWas) {
    const FailureCase& c = GetParam();
    ScratchFolder scratch;
    const fs::path target = c.arrange(scratch.path());
    const auto namesBefore = namesIn(scratch.path());
    const std::string contentBefore =
        fs::is_regular_file(target) ? testing::readFile(target).value_or("<unreadable>") : "";
    const std::size_t descriptorsBefore = openDescriptorCount();

    AtomicReplaceOptions options;
    options.beforeRename = c.beforeRename;
    const auto replaced = replaceFileAtomically(target, 0600, c.writer, options);

    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().step, c.step);
    EXPECT_EQ(replaced.error().code, std::make_error_code(c.code)) << replaced.error().code.message();
    // A create failure has no temporary file to name. Any later step names one in the target's
    // folder that must already be removed.
    if (c.step == Step::create) {
        EXPECT_TRUE(replaced.error().temporary.empty());
    } else {
        EXPECT_EQ(replaced.error().temporary.parent_path(), target.parent_path());
        EXPECT_FALSE(fs::exists(replaced.error().temporary));
    }
    EXPECT_EQ(namesIn(scratch.path()), namesBefore) << "nothing added, nothing removed";
    if (fs::is_regular_file(target)) {
        EXPECT_EQ(testing::readFile(target).value_or("<unreadable>"), contentBefore);
    }
    // Equal counts show the temporary's descriptor was closed on the failure path.
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Services, AtomicReplaceFailure,
    ::testing::Values(
        FailureCase{"TheWriterFails", existingFile, writesPartlyThenFails, nullptr, Step::write,
                    std::errc::no_space_on_device},
        FailureCase{"TheCheckBeforeTheRenameFails", existingFile, writesEverything,
                    [](const fs::path& temporary) {
                        // The hook runs only after the writer has finished, so it sees the whole
                        // new content.
                        EXPECT_EQ(testing::readFile(temporary).value_or("<unreadable>"), "new content")
                            << "checked once complete";
                        return std::make_error_code(std::errc::permission_denied);
                    },
                    Step::check, std::errc::permission_denied},
        FailureCase{"TheTargetIsAFolder",
                    [](const fs::path& scratch) {
                        // A folder where the file should go: writing succeeds, then the rename
                        // fails with EISDIR.
                        fs::create_directories(scratch / "target" / "inside");
                        return scratch / "target";
                    },
                    writesEverything, nullptr, Step::rename, std::errc::is_a_directory},
        FailureCase{"TheFolderDoesNotExist",
                    [](const fs::path& scratch) { return scratch / "missing" / "target"; }, writesEverything,
                    nullptr, Step::create, std::errc::no_such_file_or_directory},
        FailureCase{"TheFolderIsAFile",
                    [](const fs::path& scratch) {
                        writeFile(scratch / "plain", "x");
                        return scratch / "plain" / "target";
                    },
                    writesEverything, nullptr, Step::create, std::errc::not_a_directory}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The exception passes through replaceFileAtomically unchanged. The temporary file must still be
// removed and its descriptor closed.
TEST(AtomicReplace, AWriterThatThrowsLeavesTheOldFileAndNoTemporaryFile) {
    ScratchFolder scratch;
    const fs::path target = existingFile(scratch.path());
    const std::size_t descriptorsBefore = openDescriptorCount();
    EXPECT_THROW((void)replaceFileAtomically(target, 0600,
                                             [](int fd) -> std::error_code {
                                                 EXPECT_FALSE(writeAll(fd, "partial"));
                                                 throw std::runtime_error("out of memory");
                                             }),
                 std::runtime_error);
    EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"target"});
    EXPECT_EQ(testing::readFile(target).value_or("<unreadable>"), "old content");
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST(AtomicReplace, AFolderThatIsNotWritableAnswersAnErrorAndKeepsTheOldFile) {
    ScratchFolder scratch;
    const fs::path folder = scratch.path() / "locked";
    fs::create_directories(folder);
    writeFile(folder / "target", "old content", 0666);
    // Scratch is opened to 0755 so an unprivileged user can reach the locked folder, which at 0555
    // lets nobody but a privileged user add entries.
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

    // The exit status: the errno of a failure to create the temporary file, 0 for success, 1 otherwise.
    const auto status = testing::runUnprivileged([&folder] {
        const auto replaced = replaceFileAtomically(folder / "target", 0600, "new content");
        if (replaced) {
            return 0;
        }
        return replaced.error().step == Step::create ? replaced.error().code.value() : 1;
    });
    ::chmod(folder.c_str(), 0755);
    if (!status) {
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    }
    // The temporary file could not be created, so the replace failed at its first step and the old
    // file was never touched.
    EXPECT_EQ(*status, EACCES);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"target"});
    EXPECT_EQ(testing::readFile(folder / "target").value_or("<unreadable>"), "old content");
}

struct LinkCase {
    const char* name;
    bool linkedFileExists;
};

class AtomicReplaceLink : public ::testing::TestWithParam<LinkCase> {};

// A link planted at the target must not make us write where it points (the log writer, for one, opens its
// day files with O_NOFOLLOW): the link itself is replaced.
TEST_P(AtomicReplaceLink, ALinkAtTheTargetIsReplacedByAFileAndNotFollowed) {
    ScratchFolder scratch;
    const fs::path elsewhere = scratch.path() / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path linked = elsewhere / "victim";
    if (GetParam().linkedFileExists) {
        writeFile(linked, "not ours", 0644);
    }
    const fs::path target = scratch.path() / "target";
    // The target is a symlink to a file outside the target's folder, which may or may not exist.
    fs::create_symlink(linked, target);

    ASSERT_TRUE(replaceFileAtomically(target, 0600, "new content"));

    EXPECT_TRUE(S_ISREG(entryMode(target)));
    EXPECT_EQ(testing::readFile(target).value_or("<unreadable>"), "new content");
    if (GetParam().linkedFileExists) {
        EXPECT_EQ(testing::readFile(linked).value_or("<unreadable>"), "not ours");
        // The linked file's mode stays 0644, so the requested 0600 went to the new file only.
        EXPECT_EQ(entryMode(linked) & 07777, 0644u);
        EXPECT_EQ(namesIn(elsewhere), std::vector<std::string>{"victim"});
    } else {
        // With a dangling link, following it would have created the victim file.
        EXPECT_TRUE(namesIn(elsewhere).empty()) << "nothing is created where the link pointed";
    }
}

INSTANTIATE_TEST_SUITE_P(Services, AtomicReplaceLink,
                         ::testing::Values(LinkCase{"ToAnExistingFile", true}, LinkCase{"Dangling", false}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                             return std::string(info.param.name);
                         });

// Written from the signal handler, so it is atomic. Relaxed order is enough because it is read
// only after the writes end.
std::atomic<int> interruptions{0};

void countInterruption(int) {
    interruptions.fetch_add(1, std::memory_order_relaxed);
}

// 4 MiB go through a pipe to a reader that pauses after each chunk. The writer blocks often while
// SIGALRM arrives every 500 µs, so writeAll must resume after EINTR and after short writes.
TEST(WriteAll, EverythingArrivesInOrderThoughSignalsInterruptTheWrites) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);

    // Without SA_RESTART a blocked write returns early: EINTR, or the part already taken.
    struct sigaction action {};
    // sa_flags stays zero, so SA_RESTART is off.
    action.sa_handler = countInterruption;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);

    // The reader blocks the signal, so it always lands on the writing thread.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    std::string received;
    std::thread reader([&] {
        char chunk[4096];
        ssize_t got = 0;
        // A read of 0 means end of file, once the write end is closed. A negative result, such as
        // EINTR, just retries.
        while ((got = ::read(readEnd.get(), chunk, sizeof chunk)) != 0) {
            if (got > 0) {
                received.append(chunk, static_cast<std::size_t>(got));
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        }
    });
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);

    std::string sent(4 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // A varying byte pattern instead of zeros, so reordered or repeated data shows up as a
        // mismatch.
        sent[i] = static_cast<char>(i * 7 % 251);
    }
    // The first alarm after 500 µs, then one every 500 µs.
    itimerval every{{0, 500}, {0, 500}};
    ::setitimer(ITIMER_REAL, &every, nullptr);
    const std::error_code written = writeAll(writeEnd.get(), sent);
    // The timer stops before the old handler returns, so no pending alarm meets the default
    // action, which ends the process.
    itimerval stop{};
    ::setitimer(ITIMER_REAL, &stop, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    // Closing the write end gives the reader end of file. The join must finish before received is
    // read.
    writeEnd.reset();
    reader.join();

    EXPECT_FALSE(written) << written.message();
    // Without any interruption the retry path was never exercised.
    EXPECT_GT(interruptions.load(), 0) << "the writes were never interrupted; the test proves nothing";
    // EXPECT_TRUE instead of EXPECT_EQ avoids printing two 4 MiB strings on failure.
    EXPECT_TRUE(received == sent) << "received " << received.size() << " of " << sent.size() << " bytes";
}

TEST(WriteAll, AnswersTheErrorOfTheDescriptor) {
    EXPECT_EQ(writeAll(-1, "x"), std::make_error_code(std::errc::bad_file_descriptor));

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd writeEnd(ends[1]);
    ::close(ends[0]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    EXPECT_EQ(writeAll(writeEnd.get(), "nobody reads"), std::make_error_code(std::errc::broken_pipe));
    ::sigaction(SIGPIPE, &previous, nullptr);

    // An empty buffer returns success even on an invalid descriptor, so no write is attempted.
    EXPECT_FALSE(writeAll(-1, "")) << "nothing to write is no error";
}

bool isOpen(int fd) {
    // F_GETFD fails with -1 on a descriptor that is not open.
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesWhatItOwnsExactlyOnce) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    {
        UniqueFd first(ends[0]);
        UniqueFd moved(std::move(first));
        EXPECT_FALSE(first.valid());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
        UniqueFd assigned(ends[1]);
        assigned = std::move(moved);  // closes the write end, takes the read end
        EXPECT_FALSE(isOpen(ends[1]));
        EXPECT_TRUE(isOpen(ends[0]));
        EXPECT_EQ(assigned.get(), ends[0]);
    }
    // Leaving the scope closed the read end, which assigned had taken over from moved.
    EXPECT_FALSE(isOpen(ends[0]));

    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd kept(ends[0]);
    // release hands the descriptor back and gives up ownership without closing it.
    EXPECT_EQ(kept.release(), ends[0]);
    EXPECT_FALSE(kept.valid());
    EXPECT_TRUE(isOpen(ends[0])) << "released, not closed";
    ::close(ends[0]);

    UniqueFd closing(ends[1]);
    // close returns no error, and a second close does nothing.
    EXPECT_FALSE(closing.close());
    EXPECT_FALSE(isOpen(ends[1]));
    EXPECT_FALSE(closing.close()) << "closing again is a no-op, not a second close";
}

}  // namespace
}  // namespace lumenvale
