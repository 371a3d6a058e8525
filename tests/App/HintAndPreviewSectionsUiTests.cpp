// The hint-text and preview sections of the settings page over a root store with fakes, offscreen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <string>
#include <vector>

#include "App/LockScreenPreview.h"
#include "App/SettingsPageFixture.h"
#include "Components/Dimming.h"
#include "Components/StyleTokens.h"
#include "Components/ToggleSwitch.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using A = AppFeature;

std::vector<std::string> sentHintTexts(const testing::RootStoreFixture& f) {
    std::vector<std::string> texts;
    for (const auto& action : f.reduced) {
        if (const auto* changed = std::get_if<A::settingsChanged>(&action)) {
            texts.push_back(changed->settings.customLockHintText);
        }
    }
    return texts;
}

struct HintSection {
    explicit HintSection(const std::function<void(AppFeature::State&)>& adjust = {}) : page(adjust) {}
    template <class T = QWidget>
    T* child(const char* name) const {
        return page.child<T>("hintTextSection", name);
    }
    QLineEdit* field() const { return child<QLineEdit>("hintField"); }
    QWidget* content() const { return child("hintContent"); }

    testing::SettingsPageFixture page;
    testing::RootStoreFixture& fixture = page.root;
};

TEST(HintTextSection, EveryEditIsSentWholeAndUnfiltered) {
    HintSection h;
    QTest::keyClicks(h.field(), " a\\");
    QTest::keyClick(h.field(), Qt::Key_Backspace);
    QTest::keyClick(h.field(), Qt::Key_Backspace);
    QTest::keyClick(h.field(), Qt::Key_Backspace);
    EXPECT_EQ(sentHintTexts(h.fixture), (std::vector<std::string>{" ", " a", " a\\", " a", " ", ""}));
    EXPECT_EQ(h.fixture.store->state().settings.customLockHintText, "");
}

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
    EXPECT_NE(korean, localized("settings.hintText.default"));
}

TEST(HintTextSection, SwitchingTheHintOffHidesTheContentAndKeepsTheText) {
    HintSection h([](AppFeature::State& s) { s.settings.customLockHintText = "Back at 3"; });
    EXPECT_TRUE(h.content()->isVisible());
    EXPECT_EQ(h.field()->text(), "Back at 3");
    h.child<ToggleSwitch>("showHintSwitch")->click();
    EXPECT_FALSE(h.fixture.store->state().settings.showLockHintText);
    EXPECT_FALSE(h.content()->isVisible());
    EXPECT_EQ(h.fixture.store->state().settings.customLockHintText, "Back at 3");
    h.child<ToggleSwitch>("showHintSwitch")->click();
    EXPECT_TRUE(h.content()->isVisible());
    EXPECT_EQ(h.field()->text(), "Back at 3");
}

// The preview strip of the settings page.
struct Preview {
    explicit Preview(const std::function<void(AppFeature::State&)>& adjust) : page(adjust) {}
    void change(const std::function<void(SettingsState&)>& edit) {
        SettingsState settings = page.settings();
        edit(settings);
        page.root.store->send(A::settingsChanged{settings});
    }
    LockScreenPreview* preview() const {
        return page.child<LockScreenPreview>("previewSection", "lockScreenPreview");
    }
    QImage picture() const { return preview()->grab().toImage(); }

    testing::SettingsPageFixture page;
};

auto withVideoOn(AppFeature::State& s) {
    s.settings.videoEnabled = true;
    s.settings.backgroundVideoPath = "/data/clip.mp4";
}

TEST(PreviewSection, RestartsTheVideoOnlyWhenItsIdentityChanges) {
    Preview p(withVideoOn);
    QWidget* layer = p.preview()->videoLayer();
    ASSERT_NE(layer, nullptr);

    // Colour and opacities update the layers in place.
    p.change([](SettingsState& s) {
        s.overlayColor = {0.2, 0.4, 0.6, 0.8};
        s.overlayOpacity = 0.3;
        s.videoOpacity = 0.4;
    });
    EXPECT_EQ(p.preview()->videoLayer(), layer);
    EXPECT_DOUBLE_EQ(widgetOpacity(layer), 0.4);

    struct Change {
        const char* what;
        void (*edit)(SettingsState&);
        bool hasLayer;
    };
    const Change rebuilding[] = {
        {"hint text typed", [](SettingsState& s) { s.customLockHintText = "B"; }, true},
        {"hint switched off", [](SettingsState& s) { s.showLockHintText = false; }, true},
        {"another file", [](SettingsState& s) { s.backgroundVideoPath = "/data/other.gif"; }, true},
        {"video switched off", [](SettingsState& s) { s.videoEnabled = false; }, false},
        {"video switched on", [](SettingsState& s) { s.videoEnabled = true; }, true},
    };
    for (const Change& c : rebuilding) {
        SCOPED_TRACE(c.what);
        const QPointer<QWidget> before = p.preview()->videoLayer();
        p.change([&](SettingsState& s) { c.edit(s); });
        EXPECT_EQ(p.preview()->videoLayer() != nullptr, c.hasLayer);
        EXPECT_TRUE(before.isNull()) << "the layer shown before is gone";
    }
    EXPECT_EQ(LockScreenPreview::identity(p.page.settings()), "true-/data/other.gif-false-B");
}

TEST(PreviewSection, TheCheckerboardShowsThroughTheColourUnlessItIsOpaque) {
    Preview p([](AppFeature::State& s) {
        s.settings.overlayColor = {0, 0, 0, 1};
        s.settings.overlayOpacity = 0;
        s.settings.showLockHintText = false;
    });
    EXPECT_EQ(p.preview()->videoLayer(), nullptr);  // video off: no video layer
    QImage image = p.picture();
    // Row 1: column 2 is a dark square (r + c odd), column 3 a light one.
    const QColor dark = image.pixelColor(25, 15);
    const QColor light = image.pixelColor(35, 15);
    EXPECT_LT(dark.lightness(), light.lightness());
    EXPECT_EQ(image.pixelColor(45, 15), dark);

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
    const auto whitePixelsNearTheBottom = [&] {
        const QImage image = p.picture();
        int count = 0;
        // Inside the rounded corners, which show the page behind the strip.
        for (int y = image.height() - 40; y < image.height() - 2; ++y) {
            for (int x = 12; x < image.width() - 12; ++x) {
                count += image.pixelColor(x, y).lightness() > 60;
            }
        }
        return count;
    };
    EXPECT_GT(whitePixelsNearTheBottom(), 0);  // the default text of an empty hint
    p.change([](SettingsState& s) { s.showLockHintText = false; });
    EXPECT_EQ(whitePixelsNearTheBottom(), 0);

    const QFont font = Font::system(10);
    const QString longText = QString("word ").repeated(200);
    const QStringList lines = LockScreenPreview::hintLines(longText, font, 300);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_EQ(LockScreenPreview::hintLines("Short", font, 300), QStringList{"Short"});
    EXPECT_EQ(LockScreenPreview::hintLines("Short", font, 3).size(),
              2);  // narrower than a word: still two at most
}

}  // namespace
}  // namespace lumenvale
