// The hint-text and preview sections of the settings page over a root store with fakes, offscreen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "App/LockScreenPreview.h"
#include "App/SettingsPageFixture.h"
#include "Components/Dimming.h"
#include "Components/StyleTokens.h"
#include "Components/TextLines.h"
#include "Components/ToggleSwitch.h"
#include "Features/Lock/PreviewPicture.h"
#include "Platform/QtMainExecutor.h"
#include "Runtime/Clock.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/LocalizationManager.h"
#include "support/PictureClips.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

using A = AppFeature;

// Collects the hint text of every settingsChanged action the store reduced, in order, skipping
// other actions. Each entry is the whole text at that moment.
std::vector<std::string> sentHintTexts(const testing::RootStoreFixture& f) {
    std::vector<std::string> texts;
    for (const auto& action : f.reduced) {
        if (const auto* changed = std::get_if<A::settingsChanged>(&action)) {
            texts.push_back(changed->settings.customLockHintText);
        }
    }
    return texts;
}

// Wraps the settings page fixture: adjust edits the initial app state, and child looks widgets up
// inside the "hintTextSection" container.
struct HintSection {
    explicit HintSection(const std::function<void(AppFeature::State&)>& adjust = {}) : page(adjust) {}
    template <class T = QWidget>
    T* child(const char* name) const {
        return page.child<T>("hintTextSection", name);
    }
    QLineEdit* field() const { return child<QLineEdit>("hintField"); }
    QWidget* content() const { return child("hintContent"); }

    testing::SettingsPageFixture page;
    // Declared after page so it binds to page.root once page is built, since members are
    // initialised in declaration order.
    testing::RootStoreFixture& fixture = page.root;
};

// Typing " a\" then three backspaces gives six edits, each sent as the full field text: " ", " a",
// " a\", " a", " ", "". Nothing is trimmed or escaped, and the stored text ends empty.
TEST(HintTextSection, EveryEditIsSentWholeAndUnfiltered) {
    HintSection h;
    QTest::keyClicks(h.field(), " a\\");
    QTest::keyClick(h.field(), Qt::Key_Backspace);
    QTest::keyClick(h.field(), Qt::Key_Backspace);
    QTest::keyClick(h.field(), Qt::Key_Backspace);
    EXPECT_EQ(sentHintTexts(h.fixture), (std::vector<std::string>{" ", " a", " a\\", " a", " ", ""}));
    EXPECT_EQ(h.fixture.store->state().settings.customLockHintText, "");
}

// Reset reads the default in the language current at the click, here Korean, and stores it as
// ordinary text. Switching back to English therefore leaves the field unchanged.
TEST(HintTextSection, ResetStoresTheDefaultOfTheLanguageCurrentThen) {
    HintSection h;
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    testing::SettingsPageFixture::settle();  // the page is built again in Korean
    const std::string korean = localized("settings.hintText.default");
    h.child<QAbstractButton>("resetButton")->click();
    EXPECT_EQ(h.fixture.store->state().settings.customLockHintText, korean);
    EXPECT_EQ(h.field()->text().toStdString(), korean);
    // From then on it is the user's own text: a later switch of language keeps it.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    testing::SettingsPageFixture::settle();
    EXPECT_EQ(h.field()->text().toStdString(), korean);
    // Checks that the two defaults differ, so the unchanged field above shows the stored text was
    // kept rather than looked up again.
    EXPECT_NE(korean, localized("settings.hintText.default"));
}

TEST(HintTextSection, SwitchingTheHintOffHidesTheContentAndKeepsTheText) {
    HintSection h([](AppFeature::State& s) { s.settings.customLockHintText = "Back at 3"; });
    EXPECT_TRUE(h.content()->isVisible());
    EXPECT_EQ(h.field()->text(), "Back at 3");
    // Switching off changes only showLockHintText; the text stays in the state and reappears when
    // the switch is turned on again.
    h.child<ToggleSwitch>("showHintSwitch")->click();
    EXPECT_FALSE(h.fixture.store->state().settings.showLockHintText);
    EXPECT_FALSE(h.content()->isVisible());
    EXPECT_EQ(h.fixture.store->state().settings.customLockHintText, "Back at 3");
    h.child<ToggleSwitch>("showHintSwitch")->click();
    EXPECT_TRUE(h.content()->isVisible());
    EXPECT_EQ(h.field()->text(), "Back at 3");
}

// The preview strip of the settings page, its video playing on the Qt loop's real clock.
struct Preview {
    // Puts a ContinuousClock driven by QtMainExecutor into the dependencies, so playback advances
    // while QTest waits on the event loop.
    explicit Preview(const std::function<void(AppFeature::State&)>& adjust)
        : page(adjust, {}, [](DependencyValues& d) {
              d.set<ContinuousClockKey>(
                  std::make_shared<ContinuousClock>(std::make_shared<QtMainExecutor>()));
          }) {}
    // Copies the current settings, applies the edit and sends the whole value as one
    // settingsChanged action.
    void change(const std::function<void(SettingsState&)>& edit) {
        SettingsState settings = page.settings();
        edit(settings);
        page.root.store->send(A::settingsChanged{settings});
    }
    LockScreenPreview* preview() const {
        return page.child<LockScreenPreview>("previewSection", "lockScreenPreview");
    }
    // Renders the preview widget as it is now into an image.
    QImage picture() const { return preview()->grab().toImage(); }
    // Samples the pixel at the centre of the grabbed picture, where the tests read the background
    // colour.
    QColor middle() const {
        const QImage image = picture();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    testing::SettingsPageFixture page;
};

// A background file written for the test: a GIF by its name, else an MP4.
std::string clip(const testing::ScratchFolder& folder, const char* name,
                 const testing::PictureClipSpec& recipe) {
    const std::filesystem::path path = folder.path() / name;
    // A failed write is reported but the test continues, and the path is still returned.
    EXPECT_TRUE(testing::writePictureClip(path, recipe)) << name;
    return path.string();
}

// A 40 by 20, two-frame clip whose pixel function ignores its three arguments, so every pixel of
// every frame has the given colour.
testing::PictureClipSpec flat(testing::Rgb colour) {
    testing::PictureClipSpec recipe;
    recipe.width = 40;
    recipe.height = 20;
    recipe.frameCount = 2;
    recipe.pixel = [colour](int, int, int) {
        return colour;
    };
    return recipe;
}

// The video on with that file, shown at full strength under a clear colour, without a hint.
auto withClip(const testing::ScratchFolder& folder, const char* name,
              const testing::PictureClipSpec& recipe) {
    // Captures folder by reference, so the folder must outlive the page's construction, when this
    // lambda runs and writes the file; the tests declare it before the Preview. Overlay opacity 0
    // with video opacity 1 leaves the file's colour unmixed.
    return [&folder, name, recipe](AppFeature::State& s) {
        s.settings.videoEnabled = true;
        s.settings.backgroundVideoPath = clip(folder, name, recipe);
        s.settings.overlayOpacity = 0;
        s.settings.videoOpacity = 1;
        s.settings.showLockHintText = false;
    };
}

TEST(PreviewSection, ShowsTheBackgroundFileUnderTheColourAtItsOpacity) {
    testing::ScratchFolder folder;
    Preview p(withClip(folder, "red.gif", flat({255, 0, 0})));
    ASSERT_NE(p.preview()->picture(), nullptr);
    const auto red = [](const QColor& c) {
        return c.red() > 220 && c.green() < 30 && c.blue() < 30;
    };
    // Polls the centre pixel for up to 5 s until it turns red, because the background is not shown
    // at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return red(p.middle()); }, 5000))
        << "the GIF shows: " << p.middle().name().toStdString();

    // At half strength the checkerboard behind blends in: red drops below 250 but still exceeds
    // green by more than 40.
    p.change([](SettingsState& s) { s.videoOpacity = 0.5; });
    const QColor half = p.middle();
    EXPECT_LT(half.red(), 250) << "the checkerboard shows through";
    EXPECT_GT(half.red(), half.green() + 40) << "under the GIF at half its strength";

    // An opaque blue colour at overlay opacity 1 must give exactly pure blue, hiding the GIF
    // entirely.
    p.change([](SettingsState& s) {
        s.overlayColor = {0, 0, 1, 1};
        s.overlayOpacity = 1;
    });
    EXPECT_EQ(p.middle(), QColor(0, 0, 255)) << "the colour lies over the GIF";

    // Hiding the page must stop the picture from running.
    p.page.page->hide();
    EXPECT_FALSE(p.preview()->picture()->isRunning()) << "hidden, it decodes nothing";
}

TEST(PreviewSection, PlaysAVideoFileInALoop) {
    testing::ScratchFolder folder;
    // greyFramesClip(4) gives each of four frames its own grey, which frameOfGrey maps back to a
    // frame index, or to a negative value when nothing matches.
    Preview p(withClip(folder, "clip.mp4", testing::greyFramesClip(4)));
    std::vector<int> seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int frame = testing::frameOfGrey(p.middle().green());
            // Records only changes of frame. Five entries from a four-frame clip mean playback
            // went on past the last frame.
            if (frame >= 0 && (seen.empty() || seen.back() != frame)) {
                seen.push_back(frame);
            }
            return seen.size() >= 5;
        },
        5000))
        << "frames shown: " << seen.size();
}

TEST(PreviewSection, RestartsTheVideoOnlyWhenItsIdentityChanges) {
    testing::ScratchFolder folder;
    Preview p(withClip(folder, "clip.gif", flat({0, 128, 0})));
    PreviewPicture* picture = p.preview()->picture();
    ASSERT_NE(picture, nullptr);
    // Counts pictureRestarted signals from here on.
    QSignalSpy restarts(p.preview(), &LockScreenPreview::pictureRestarted);

    // Colour and opacities repaint in place.
    p.change([](SettingsState& s) {
        s.overlayColor = {0.2, 0.4, 0.6, 0.8};
        s.overlayOpacity = 0.3;
        s.videoOpacity = 0.4;
    });
    // Colour and opacity changes neither restart nor replace the picture object.
    EXPECT_EQ(restarts.count(), 0);
    EXPECT_EQ(p.preview()->picture(), picture);

    struct Change {
        const char* what;
        void (*edit)(SettingsState&);
        bool shown;
    };
    const Change rebuilding[] = {
        {"hint text typed", [](SettingsState& s) { s.customLockHintText = "B"; }, true},
        {"hint switched on", [](SettingsState& s) { s.showLockHintText = true; }, true},
        {"another file", [](SettingsState& s) { s.backgroundVideoPath = "/data/other.gif"; }, true},
        {"video switched off", [](SettingsState& s) { s.videoEnabled = false; }, false},
        {"video switched on", [](SettingsState& s) { s.videoEnabled = true; }, true},
    };
    // Each rebuilding change adds one restart only while the video stays shown. Switching the
    // video off clears the picture without a restart, so the counts go 1, 2, 3, 3, 4.
    int expected = 0;
    for (const Change& c : rebuilding) {
        SCOPED_TRACE(c.what);
        p.change([&](SettingsState& s) { c.edit(s); });
        expected += c.shown ? 1 : 0;
        EXPECT_EQ(restarts.count(), expected);
        EXPECT_EQ(p.preview()->picture() != nullptr, c.shown);
    }
    // The video switch, file path, hint switch and hint text from the last changes all appear in
    // the identity string.
    EXPECT_EQ(LockScreenPreview::identity(p.page.settings()), "true-/data/other.gif--true-B")
        << "no file at that path";
}

// Fault mended: every background is copied as "lockscreen_background.<extension>", so a second file of the
// same kind left the preview's identity as it was, and its decoder kept playing the first file.
TEST(PreviewSection, ASecondFileOfTheSameKindIsShownAsSoonAsItIsChosen) {
    testing::ScratchFolder folder;
    Preview p([](AppFeature::State& s) {
        s.settings.videoEnabled = true;
        s.settings.overlayOpacity = 0;
        s.settings.showLockHintText = false;
    });
    // Sets the file panel's answer, clicks the given button of the video settings, then runs the
    // executor until idle so the chosen file is stored before the test looks.
    const auto choose = [&](const std::string& file, const char* button) {
        p.page.media.filePanel->movieAnswer = file;
        p.page.child<QAbstractButton>("videoSettingsSection", button)->click();
        p.page.root.executor->runUntilIdle();
    };
    const auto showing = [&](auto isColour) {
        return QTest::qWaitFor([&] { return isColour(p.middle()); }, 5000);
    };

    choose(clip(folder, "red.mp4", flat({255, 0, 0})), "selectButton");
    ASSERT_TRUE(showing([](const QColor& c) { return c.red() > 200 && c.green() < 60; }))
        << p.middle().name().toStdString();
    // Kept to show that the second choice stores the same path.
    const auto stored = p.page.settings().backgroundVideoPath;

    choose(clip(folder, "green.mp4", flat({0, 255, 0})), "changeButton");
    EXPECT_EQ(p.page.settings().backgroundVideoPath, stored) << "the same name";
    // Although the path is unchanged, the centre must turn green, so the new file's contents are
    // the ones played.
    EXPECT_TRUE(showing([](const QColor& c) { return c.green() > 200 && c.red() < 60; }))
        << p.middle().name().toStdString();
}

TEST(PreviewSection, TheCheckerboardShowsThroughTheColourUnlessItIsOpaque) {
    Preview p([](AppFeature::State& s) {
        s.settings.overlayColor = {0, 0, 0, 1};
        s.settings.overlayOpacity = 0;
        s.settings.showLockHintText = false;
    });
    // With the video off there is no picture, so only the checkerboard and the colour are drawn.
    EXPECT_EQ(p.preview()->picture(), nullptr);  // video off: no picture
    QImage image = p.picture();
    // Row 1: column 2 is a dark square (r + c odd), column 3 a light one.
    const QColor dark = image.pixelColor(25, 15);
    const QColor light = image.pixelColor(35, 15);
    EXPECT_LT(dark.lightness(), light.lightness());
    // Squares are 10 pixels wide, so x = 45 falls in column 4. On row 1, r + c = 5 is odd, so it
    // must match the dark square.
    EXPECT_EQ(image.pixelColor(45, 15), dark);

    // Black at overlay opacity 1 covers both squares completely.
    p.change([](SettingsState& s) { s.overlayOpacity = 1; });
    image = p.picture();
    EXPECT_EQ(image.pixelColor(25, 15), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(35, 15), QColor(Qt::black));
}

TEST(PreviewSection, TheHintShowsOnlyWhileSwitchedOnAndEndsAfterTwoLines) {
    Preview p([](AppFeature::State& s) {
        s.settings.overlayColor = {0, 0, 0, 1};
        s.settings.overlayOpacity = 1;
    });
    // Counts light pixels in a band from 40 to 2 pixels above the bottom, 12 pixels in from each
    // side, where the hint is drawn.
    const auto whitePixelsNearTheBottom = [&] {
        const QImage image = p.picture();
        int count = 0;
        // Inside the rounded corners, which show the page behind the strip.
        for (int y = image.height() - 40; y < image.height() - 2; ++y) {
            for (int x = 12; x < image.width() - 12; ++x) {
                // Against the opaque black colour, a lightness above 60 can only come from text.
                count += image.pixelColor(x, y).lightness() > 60;
            }
        }
        return count;
    };
    EXPECT_GT(whitePixelsNearTheBottom(), 0);  // the default text of an empty hint
    // With the switch off, not one light pixel may remain.
    p.change([](SettingsState& s) { s.showLockHintText = false; });
    EXPECT_EQ(whitePixelsNearTheBottom(), 0);

    const QFont font = Font::system(10);
    const QString longText = QString("word ").repeated(200);
    // Two hundred words wrapped to 300 pixels with at most two lines give exactly two, the second
    // ending in an ellipsis (U+2026).
    const QStringList lines = wrappedLines(longText, font, 300, 2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // A text that fits stays one unchanged line.
    EXPECT_EQ(wrappedLines("Short", font, 300, 2), QStringList{"Short"});
    EXPECT_EQ(wrappedLines("Short", font, 3, 2).size(),
              2);  // narrower than a word: still two at most
}

}  // namespace
}  // namespace lumenvale
