// The video section of the settings page over a root store with fakes, under the offscreen platform.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "App/SettingsPageFixture.h"
#include "Components/ChoiceRow.h"
#include "Components/Dimming.h"
#include "Components/LinearProgressBar.h"
#include "Components/SteppedCircleSlider.h"
#include "Components/TintedLabel.h"
#include "Components/ToggleSwitch.h"
#include "support/PictureClips.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

using A = AppFeature;

// Builds the settings page from a state adjuster and looks children up inside the widget named
// "videoSettingsSection".
struct VideoSection {
    explicit VideoSection(const std::function<void(AppFeature::State&)>& adjust) : page(adjust) {}

    template <class T = QWidget>
    T* child(const char* name) const {
        // `T` defaults to `QWidget`; callers name a component type when they need its own
        // accessors.
        return page.child<T>("videoSettingsSection", name);
    }
    // `isVisible` is also false when an ancestor is hidden, so a child of a hidden block counts as
    // hidden.
    bool shown(const char* name) const { return child(name)->isVisible(); }
    // Goes through the fixture's right-edge click helper, which takes any widget, not only
    // `QAbstractButton`.
    void click(const char* name) const { testing::SettingsPageFixture::clickRightEdge(child(name)); }
    // Which of the background file's three states the section shows.
    const char* fileState() const {
        // The first visible state in this order wins, and "none" comes back when all three are
        // hidden, so a test can tell "nothing shown" from a wrong state.
        for (const char* state : {"selectButton", "fileRow", "warningBox"}) {
            if (shown(state)) {
                return state;
            }
        }
        return "none";
    }

    testing::SettingsPageFixture page;
    // Declared after `page`, so it binds to a root that already exists.
    testing::RootStoreFixture& fixture = page.root;
};

// A stored background file that exists and can be read.
struct StoredFile {
    // The bytes are not a playable clip, so this file only serves tests that need the stored file
    // to exist and be readable.
    StoredFile() { std::ofstream(path) << "not a real clip"; }
    testing::ScratchFolder folder;
    // Initialised after `folder`, in declaration order, so `folder.path()` is ready.
    std::filesystem::path path = folder.path() / "lockscreen_background.mp4";
};

// `path` is captured by value, so the adjuster outlives the argument; `enabled` defaults to true.
auto withVideo(const std::filesystem::path& path, bool enabled = true) {
    return [path, enabled](AppFeature::State& s) {
        s.settings.backgroundVideoPath = path.string();
        s.settings.videoEnabled = enabled;
    };
}

TEST(VideoSettingsSection, WithoutAFileOnlyTheDashedSelectButtonIsShown) {
    // Only the switch is set, so no background path is stored.
    VideoSection v([](AppFeature::State& s) { s.settings.videoEnabled = true; });
    EXPECT_STREQ(v.fileState(), "selectButton");
    // The three setting blocks are hidden too; the next test shows they appear once a file is
    // stored.
    for (const char* hidden :
         {"fileRow", "warningBox", "opacityBlock", "displayModeBlock", "loopTypeBlock"}) {
        EXPECT_FALSE(v.shown(hidden)) << hidden;
    }
    v.click("selectButton");
    EXPECT_EQ(v.fixture.count<A::selectVideoButtonTapped>(), 1);
}

TEST(VideoSettingsSection, AReadableFileShowsItsNameWithChangeAndRemove) {
    StoredFile file;
    VideoSection v(withVideo(file.path));
    EXPECT_STREQ(v.fileState(), "fileRow");
    EXPECT_FALSE(v.shown("selectButton"));
    EXPECT_FALSE(v.shown("warningBox"));
    EXPECT_EQ(v.child<TintedLabel>("fileName")->text(), "lockscreen_background.mp4");
    for (const char* block : {"opacityBlock", "displayModeBlock", "loopTypeBlock"}) {
        EXPECT_TRUE(v.shown(block)) << block;
    }
    v.child<QAbstractButton>("changeButton")->click();
    EXPECT_EQ(v.fixture.count<A::selectVideoButtonTapped>(), 1);
    v.child<QAbstractButton>("deleteButton")->click();  // no confirmation
    EXPECT_EQ(v.fixture.count<A::removeVideoTapped>(), 1);
}

// Fault mended: "Change" to a text file stored it as "lockscreen_background.txt" and switched the video on.
TEST(VideoSettingsSection, AFileThatHoldsNoPictureIsRefusedWithTheReasonAndTheStoredFileStays) {
    testing::ScratchFolder folder;
    const std::filesystem::path stored = folder.path() / "lockscreen_background.mp4";
    // The stored background is a real three-frame clip, and its bytes are kept to prove later that
    // nothing overwrote it.
    ASSERT_TRUE(testing::writePictureClip(stored, testing::greyFramesClip(3)));
    const auto storedBytes = testing::readFile(stored);
    VideoSection v(withVideo(stored));
    ASSERT_STREQ(v.fileState(), "fileRow");

    const std::filesystem::path notes = folder.path() / "notes.txt";
    testing::writeFile(notes, "milk, eggs, bread\n");
    // A valid eight-frame clip cut to its first 600 bytes keeps a video name and header but cannot
    // be played; `value_or("")` leaves the file empty if the read fails.
    const std::filesystem::path cut = folder.path() / "holiday.mp4";
    ASSERT_TRUE(testing::writePictureClip(cut, testing::greyFramesClip(8)));
    testing::writeFile(cut, testing::readFile(cut).value_or("").substr(0, 600));

    const std::pair<std::filesystem::path, const char*> refused[] = {
        {notes,
         "“notes.txt” is not a video or an animated GIF that Lumenvale can play. The current "
         "background stays."},
        {cut,
         "“holiday.mp4” is not a video or an animated GIF that Lumenvale can play. The current "
         "background stays."},
    };
    for (const auto& [chosen, message] : refused) {
        SCOPED_TRACE(chosen.filename().string());
        // The fake file panel answers the next selection with this path.
        v.page.media.filePanel->movieAnswer = chosen;
        v.child<QAbstractButton>("changeButton")->click();
        // The executor runs the checking effect to the end, then Qt events are processed so the
        // section redraws before it is read.
        v.fixture.executor->runUntilIdle();
        QCoreApplication::processEvents();

        const auto& alert = v.fixture.store->state().alert;
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "This file cannot be the background");
        EXPECT_EQ(alert->message, std::optional<std::string>(message));
        EXPECT_EQ(v.fixture.store->state().settings.backgroundVideoPath, stored.string());
        EXPECT_TRUE(v.fixture.store->state().settings.videoEnabled);
        EXPECT_TRUE(testing::readFile(stored) == storedBytes) << "the stored file is untouched";
        EXPECT_STREQ(v.fileState(), "fileRow");
        EXPECT_EQ(v.fixture.count<A::videoSelected>(), 0);
        // Dismissing the alert makes the next case's `ASSERT_TRUE(alert)` depend on a fresh alert,
        // not this one.
        v.fixture.store->send(
            A::alert{PresentationAction<A::AlertAction>::presented(A::AlertAction::dismissError)});
    }
}

// Fault mended: the row showed our copy's name, cut mid-letter ("lockscreen_backgrou").
TEST(VideoSettingsSection, TheFileRowNamesTheFileTheUserChoseCutWithAnEllipsisWhenLong) {
    StoredFile file;
    const std::string chosen = "Holiday at the seaside with the whole family, summer 2024 (final cut).mp4";
    VideoSection v([&](AppFeature::State& s) {
        withVideo(file.path)(s);
        // The stored path still ends in "lockscreen_background.mp4"; the label must use this
        // separate chosen name.
        s.backgroundVideoName = chosen;
    });
    ASSERT_STREQ(v.fileState(), "fileRow");
    auto* name = v.child<TintedLabel>("fileName");
    // The text and the tooltip keep the whole name, and only `visibleText` is shortened.
    EXPECT_EQ(name->text().toStdString(), chosen);
    EXPECT_EQ(name->toolTip().toStdString(), chosen);
    const QString shown = name->visibleText();
    // U+2026 is the horizontal ellipsis; together with the start and end checks below, it proves
    // the name is cut in the middle.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Holiday")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(").mp4")) << "the end, with its extension, shows too";
    EXPECT_LE(name->fontMetrics().horizontalAdvance(shown), name->contentsRect().width());

    // A name that fits is shown whole.
    v.fixture.store->send(A::videoSelected{file.path, "Été.mp4"});
    EXPECT_EQ(name->visibleText(), QString::fromUtf8("Été.mp4"));
}

TEST(VideoSettingsSection, AFileDeletedBehindOurBackShowsTheWarningAtOnceAndKeepsTheBlocks) {
    StoredFile file;
    VideoSection v(withVideo(file.path));
    ASSERT_STREQ(v.fileState(), "fileRow");
    std::filesystem::remove(file.path);
    // `QTRY_VERIFY` keeps processing events until the warning shows or its timeout passes, so the
    // section has to notice the deletion without any action being sent.
    QTRY_VERIFY(v.shown("warningBox"));
    EXPECT_FALSE(v.shown("fileRow"));
    EXPECT_TRUE(v.shown("opacityBlock"));
    EXPECT_TRUE(v.shown("loopTypeBlock"));
    v.child<QAbstractButton>("reselectButton")->click();
    EXPECT_EQ(v.fixture.count<A::selectVideoButtonTapped>(), 1);
    // Nothing is sent because of the answer: the path stays as the root has it.
    EXPECT_EQ(v.fixture.store->state().settings.backgroundVideoPath, file.path.string());
    // The reselect tap is the only action reduced.
    EXPECT_EQ(v.fixture.reduced.size(), 1u);
}

TEST(VideoSettingsSection, SwitchedOffTheCardIsDimmedAndInertButTheSwitchWorks) {
    StoredFile file;
    VideoSection v(withVideo(file.path, false));
    QWidget* body = v.child("videoBody");
    EXPECT_FALSE(body->isEnabled());
    EXPECT_DOUBLE_EQ(widgetOpacity(body), 0.5);
    EXPECT_TRUE(v.shown("fileRow"));
    // Real mouse events on a disabled body reach none of these rows, so nothing is reduced.
    v.click("changeButton");
    v.click("displayMode-spanAcross");
    v.click("loopType-bounce");
    EXPECT_TRUE(v.fixture.reduced.empty());

    // The switch sits outside the disabled body. Its toggle is reduced by the store, which enables
    // and undims the body.
    v.child<ToggleSwitch>("videoSwitch")->click();
    ASSERT_EQ(v.fixture.count<A::videoEnabledToggled>(), 1);
    EXPECT_TRUE(v.fixture.last<A::videoEnabledToggled>()->enabled);
    EXPECT_TRUE(body->isEnabled());
    EXPECT_DOUBLE_EQ(widgetOpacity(body), 1.0);
    EXPECT_TRUE(v.child<ToggleSwitch>("videoSwitch")->isChecked());
}

TEST(VideoSettingsSection, DisplayModeRowsSendTheirModeEvenWhenAlreadyMarked) {
    StoredFile file;
    VideoSection v(withVideo(file.path));
    // With no display mode set by the adjuster, the state marks "eachMonitor".
    EXPECT_TRUE(v.child<ChoiceRow>("displayMode-eachMonitor")->isMarked());
    EXPECT_FALSE(v.child<ChoiceRow>("displayMode-primaryOnly")->isMarked());
    // Clicking the row that is already marked still sends, which makes the count 2.
    v.click("displayMode-eachMonitor");
    v.click("displayMode-primaryOnly");
    ASSERT_EQ(v.fixture.count<A::videoDisplayModeChanged>(), 2);
    EXPECT_EQ(v.fixture.last<A::videoDisplayModeChanged>()->mode, VideoDisplayMode::primaryOnly);
    EXPECT_TRUE(v.child<ChoiceRow>("displayMode-primaryOnly")->isMarked());
    EXPECT_FALSE(v.child<ChoiceRow>("displayMode-eachMonitor")->isMarked());
}

TEST(VideoSettingsSection, LoopRowsAreInertWhileTheReversedCopyIsMade) {
    StoredFile file;
    VideoSection v([&](AppFeature::State& s) {
        withVideo(file.path)(s);
        s.settings.videoLoopType = VideoLoopType::bounce;
        s.isGeneratingReversedVideo = true;
        s.reversedVideoProgress = 0.4;
    });
    EXPECT_TRUE(v.shown("generationProgress"));
    EXPECT_TRUE(v.shown("generatingSpinner"));
    EXPECT_FALSE(v.shown("readyMark"));
    EXPECT_DOUBLE_EQ(v.child<LinearProgressBar>("generationProgressBar")->value(), 0.4);
    // Only the unmarked loop row is dimmed to 0.5; both rows ignore clicks while the reversed copy
    // is made.
    EXPECT_DOUBLE_EQ(widgetOpacity(v.child("loopType-normal")), 0.5);
    EXPECT_DOUBLE_EQ(widgetOpacity(v.child("loopType-bounce")), 1.0);
    v.click("loopType-normal");
    v.click("loopType-bounce");
    EXPECT_EQ(v.fixture.count<A::videoLoopTypeChanged>(), 0);
    v.click("displayMode-spanAcross");  // the monitor rows are not affected
    EXPECT_EQ(v.fixture.count<A::videoDisplayModeChanged>(), 1);

    v.fixture.store->send(A::reversedVideoGenerationProgress{0.75});
    EXPECT_DOUBLE_EQ(v.child<LinearProgressBar>("generationProgressBar")->value(), 0.75);
    // A successful completion hides the progress, shows the ready mark and undims the loop rows.
    v.fixture.store->send(A::reversedVideoGenerationCompleted{true});
    EXPECT_FALSE(v.shown("generationProgress"));
    EXPECT_TRUE(v.shown("readyMark"));
    EXPECT_DOUBLE_EQ(widgetOpacity(v.child("loopType-normal")), 1.0);
    v.click("loopType-bounce");  // the marked row sends again
    EXPECT_EQ(v.fixture.count<A::videoLoopTypeChanged>(), 1);
}

TEST(VideoSettingsSection, TheReadyMarkNeedsBounceStored) {
    StoredFile file;
    VideoSection v([&](AppFeature::State& s) {
        withVideo(file.path)(s);
        s.reversedVideoReady = true;  // as it always is with the normal loop
    });
    EXPECT_TRUE(v.child<ChoiceRow>("loopType-normal")->isMarked());
    // The ready flag is set, but with the normal loop marked the mark stays hidden.
    EXPECT_FALSE(v.shown("readyMark"));
}

TEST(VideoSettingsSection, ADragOfTheOpacitySliderSendsOneChange) {
    StoredFile file;
    VideoSection v(withVideo(file.path));
    auto* slider = v.child<SteppedCircleSlider>("videoOpacitySlider");
    const QRect area = slider->sliderArea();
    // Maps a fraction of the slider area to a point at its vertical centre; for an area with left
    // 10 and width 200, 0.5 gives x 110.
    const auto at = [&](double fraction) {
        return QPoint(area.left() + static_cast<int>(area.width() * fraction), area.center().y());
    };
    // One press, two moves and one release must send a single change, not one per move.
    QTest::mousePress(slider, Qt::LeftButton, {}, at(0.9));
    QTest::mouseMove(slider, at(0.6));
    QTest::mouseMove(slider, at(0.5));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at(0.5));
    ASSERT_EQ(v.fixture.count<A::videoOpacityChanged>(), 1);
    // The tolerance absorbs the integer truncation in `at` and the slider's own rounding.
    EXPECT_NEAR(v.fixture.last<A::videoOpacityChanged>()->opacity, 0.5, 0.011);
}

}  // namespace
}  // namespace lumenvale
