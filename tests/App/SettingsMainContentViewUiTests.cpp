// The settings page: its frame (order, window limits, bringing the window forward, the language) and the
// sections of the language, the unlock method, the lock duration, the display and the colour.

#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QColorDialog>
#include <QComboBox>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "App/LanguageOptionText.h"
#include "App/SettingsWindowFixture.h"
#include "App/SettingsWindowLookup.h"
#include "Components/CodableColorConversion.h"
#include "Components/ColorWell.h"
#include "Components/GlyphCoverage.h"
#include "Components/NamedSymbolView.h"
#include "Components/NavigationLinkRow.h"
#include "Components/SteppedCircleSlider.h"
#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/ToggleSwitch.h"
#include "Features/Settings/UnlockMethodSettingsView.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

using testing::SettingsWindowFixture;

// A window with a PIN stored: the page is shown.
struct PageFixture : SettingsWindowFixture {
    explicit PageFixture(const std::function<void(AppFeature::State&)>& adjust = {})
        : SettingsWindowFixture({{"pin", "2580"}}, adjust) {
        show();
        // With a PIN stored, the window shows the page rather than some other first content.
        EXPECT_EQ(window->currentContent(), page());
    }

    // Collects the names of the widgets in the page's column, top to bottom. Layout items with no
    // widget, such as spacers, are skipped.
    std::vector<std::string> columnOrder() const {
        std::vector<std::string> names;
        QLayout* layout = page()->scrollArea()->widget()->layout();
        for (int i = 0; i < layout->count(); ++i) {
            if (QWidget* widget = layout->itemAt(i)->widget()) {
                names.push_back(widget->objectName().toStdString());
            }
        }
        return names;
    }

    // Returns every settingsChanged the store has reduced, in order; the control tests expect
    // exactly one.
    std::vector<AppFeature::settingsChanged> changes() const {
        std::vector<AppFeature::settingsChanged> found;
        for (const auto& action : root.reduced) {
            if (const auto* change = std::get_if<AppFeature::settingsChanged>(&action)) {
                found.push_back(*change);
            }
        }
        return found;
    }
};

TEST(SettingsPage, TheSectionsComeInThePagesOrderWithTheFooterLast) {
    PageFixture f;
    const std::vector<std::string> pageOrder{"generalSection",
                                             "securitySection",
                                             "lockDurationSection",
                                             "displaySection",
                                             "colorSettingsSection",
                                             "videoSettingsSection",
                                             "hintTextSection",
                                             "previewSection",
                                             "sleepPreventionSection",
                                             "opacityControlSection",
                                             "emergencyHotkeySection",
                                             "permissionsSection",
                                             "logsSection"};
    // The footer must come last, and the remaining sections must match the page order exactly,
    // with none extra or missing.
    std::vector<std::string> shown = f.columnOrder();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "footer");
    shown.pop_back();
    EXPECT_EQ(shown, pageOrder);
    // Only the ending is checked, so the footer may carry text before the localized string.
    EXPECT_TRUE(f.page()->findChild<FooterDescription*>("footer")->text().endsWith(
        QString::fromStdString(localized("settings.footer"))));
}

TEST(SettingsPage, TheWindowStaysFiveHundredWideAndAtLeastSixHundredHighAcrossALanguageSwitch) {
    PageFixture f;
    auto expectLimits = [&](const char* when) {
        SCOPED_TRACE(when);
        // Minimum 500 by 600 and maximum width 500, so a resize to 800 by 300 clamps both ways to
        // 500 by 600.
        EXPECT_EQ(f.window->minimumSize(), QSize(500, 600));
        EXPECT_EQ(f.window->maximumWidth(), 500);
        f.window->resize(800, 300);
        EXPECT_EQ(f.window->size(), QSize(500, 600));
        // The screen's height, less the frame around the window.
        const int room = f.window->screen()->availableGeometry().height() -
                         (f.window->frameGeometry().height() - f.window->height());
        // The height checks below need more than 700 pixels of room, or the 700-high resize would
        // itself be clamped.
        ASSERT_GT(room, 700);
        f.window->resize(500, 700);
        EXPECT_EQ(f.window->size(), QSize(500, 700)) << "taller is fine";
        // Asking for 100 more than the room stops at the room, so the window never grows past the
        // available screen height.
        f.window->resize(500, room + 100);
        EXPECT_EQ(f.window->size(), QSize(500, room)) << "up to the screen's room";
    };
    expectLimits("when the page comes on screen");
    // Kept to show that the switch rebuilds the root page as a new widget.
    QWidget* before = f.page()->rootPage();

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    f.settle();
    EXPECT_NE(f.page()->rootPage(), before) << "built again in the new language";
    // The first section header carries the title in the new language.
    EXPECT_EQ(f.page()->findChild<SectionHeader*>()->title().toStdString(), localized("settings.general"));
    expectLimits("after a language switch");
}

TEST(SettingsPage, ThePageBringsOurSettingsWindowForwardAndNotAnotherWindowWithASettingsTitle) {
    // Another window titled Settings is active first. The page must activate our window, and
    // isSettingsWindow must not take the other one for it.
    QWidget impostor;
    impostor.setWindowTitle(QStringLiteral("Settings"));
    impostor.show();
    SettingsWindowFixture f({{"pin", "2580"}});
    f.window->show();
    impostor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&impostor));
    EXPECT_FALSE(isSettingsWindow(&impostor));

    f.settle();  // the check answers and the page comes on screen
    ASSERT_EQ(f.window->currentContent(), f.page());
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
}

TEST(SettingsPage, ChoosingALanguageRebuildsThePageAndChoosingItAgainChangesNothing) {
    PageFixture f;
    auto* picker = f.page()->findChild<QComboBox*>("languagePicker");
    // The picker offers seven language options.
    ASSERT_EQ(picker->count(), 7);
    // As this desktop's fonts draw them (LanguageOptionText's tests cover the fonts a desktop may lack).
    const auto option = [font = picker->font()](AppLanguage language) {
        return languageOptionText(language, [&font](const QString& text) { return fontsDraw(text, font); });
    };
    const QString korean = option(AppLanguage::korean);
    EXPECT_EQ(picker->itemText(1), korean);
    EXPECT_EQ(picker->currentText(), option(AppLanguage::english));

    const std::string idBefore = LocalizationManager::shared().languageUpdateId();
    QWidget* rootBefore = f.page()->rootPage();
    // Choosing the current language again changes neither the update id nor the page.
    emit picker->activated(0);  // English again
    f.settle();
    EXPECT_EQ(LocalizationManager::shared().languageUpdateId(), idBefore);
    EXPECT_EQ(f.page()->rootPage(), rootBefore);

    // Index 4 is French, as the check below shows. Choosing it rebuilds the page, so the picker is
    // looked up again afterwards.
    emit picker->activated(4);
    f.settle();
    EXPECT_EQ(LocalizationManager::shared().currentLanguage(), AppLanguage::french);
    EXPECT_NE(f.page()->rootPage(), rootBefore);
    auto* rebuilt = f.page()->findChild<QComboBox*>("languagePicker");
    EXPECT_EQ(rebuilt->currentText(), option(AppLanguage::french));
    EXPECT_EQ(rebuilt->itemText(1), korean) << "the options are never translated";
    EXPECT_TRUE(f.changes().empty()) << "the language is not part of the settings record";
}

TEST(SettingsPage, TheSecuritySectionFollowsTheStoredUnlockMethod) {
    PageFixture f;
    // Fetched once before the loop, so each method change must update these same widgets in place.
    auto* symbol = f.page()->findChild<NamedSymbolView*>("currentMethodSymbol");
    auto* label = f.page()->findChild<QLabel*>("currentMethod");
    struct Case {
        UnlockMethod method;
        const char* symbol;
        const char* key;
    };
    for (const Case& c : {Case{UnlockMethod::pin, "number.square.fill", "settings.unlock_method.pin"},
                          Case{UnlockMethod::password, "key.fill", "settings.unlock_method.password"},
                          Case{UnlockMethod::touchID, "touchid", "settings.unlock_method.touchid"},
                          Case{UnlockMethod::gesture, "hand.draw", "settings.unlock_method.gesture"}}) {
        // Each case sends a whole settings record with only the unlock method changed.
        SettingsState settings = f.root.store->state().settings;
        settings.unlockMethod = c.method;
        f.root.store->send(AppFeature::settingsChanged{settings});
        f.settle();
        EXPECT_EQ(symbol->name(), c.symbol);
        // The name must also be one the symbol view knows.
        EXPECT_TRUE(symbol->isKnown()) << c.symbol;
        EXPECT_EQ(label->text().toStdString(), localized(c.key));
    }
}

TEST(SettingsPage, TheConfigureRowOpensANewUnlockMethodPageOnEachVisitAndItsBackButtonReturns) {
    PageFixture f;
    auto open = [&] {
        auto* row = f.page()->findChild<NavigationLinkRow*>("configureUnlockMethods");
        // The empty space between the text and the chevron takes the click too.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() * 2 / 3, row->height() / 2));
        f.settle();
        // The top page must be the unlock-method page, shown, with the root page hidden under it.
        auto* shown = qobject_cast<UnlockMethodSettingsView*>(f.page()->topPage());
        EXPECT_NE(shown, nullptr);
        EXPECT_TRUE(shown && shown->isVisible());
        EXPECT_FALSE(f.page()->rootPage()->isVisible());
        return shown;
    };
    QPointer<UnlockMethodSettingsView> first = open();
    ASSERT_TRUE(first);

    // A language switch builds the settings page again underneath and leaves the open page on top.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::french);
    f.settle();
    // The open page is still the same object after the rebuild.
    EXPECT_EQ(f.page()->topPage(), first.data());
    EXPECT_TRUE(first->isVisible());

    first->findChild<QAbstractButton*>("backButton")->click();
    f.settle();
    EXPECT_EQ(f.page()->topPage(), f.page()->rootPage());
    EXPECT_TRUE(f.page()->rootPage()->isVisible());
    EXPECT_TRUE(first.isNull()) << "the page and its state go when it is left";

    // The first page was destroyed when it was left, so this visit builds a new one.
    QPointer<UnlockMethodSettingsView> second = open();
    ASSERT_TRUE(second);
    EXPECT_TRUE(f.changes().empty()) << "opening and leaving the page changes no setting";
}

// One control of the page, worked by the user, and the one field its change must touch.
struct ControlCase {
    const char* name;
    std::function<void(PageFixture&)> work;
    std::function<void(SettingsState&)> change;
};

// Each ControlCase runs as its own test, named after its name field.
class SettingsPageControl : public ::testing::TestWithParam<ControlCase> {};

TEST_P(SettingsPageControl, SendsOneChangeOfItsOwnFieldOnly) {
    const ControlCase& c = GetParam();
    // Starting values are chosen so each control's single step has a known result: duration never,
    // timer shown, clock hidden, opacity 0.9, half-transparent black.
    PageFixture f([](AppFeature::State& s) {
        s.settings.lockDuration = LockDuration::never;
        s.settings.showTimer = true;
        s.settings.showClock = false;
        s.settings.overlayOpacity = 0.9;
        s.settings.overlayColor = CodableColor{0, 0, 0, 0.5};
    });
    const SettingsState before = f.root.store->state().settings;
    // The control is worked on the live page, and settle lets its change reach the store.
    c.work(f);
    f.settle();

    const auto changes = f.changes();
    // Exactly one change is expected. It must equal the starting record with only the case's field
    // altered, and the store must then hold the same record.
    ASSERT_EQ(changes.size(), 1u);
    SettingsState expected = before;
    c.change(expected);
    EXPECT_EQ(changes[0].settings, expected);

    EXPECT_EQ(f.root.store->state().settings, expected);
}

// Returns a point at a fraction of the slider's track, on its vertical centre. For a track from x
// 20 to 220, 0.374 gives 20 + round(74.8) = 95.
QPoint sliderPoint(SteppedCircleSlider* slider, double fraction) {
    const QRect area = slider->sliderArea();
    return QPoint(area.left() + qRound(fraction * area.width()), area.center().y());
}

INSTANTIATE_TEST_SUITE_P(
    Controls, SettingsPageControl,
    ::testing::Values(ControlCase{"LockDuration",
                                  [](PageFixture& f) {
                                      auto* picker = f.page()->findChild<QComboBox*>("lockDurationPicker");
                                      picker->setFocus();
                                      // From never, one step down the list picks the one-minute
                                      // duration.
                                      QTest::keyClick(picker, Qt::Key_Down);
                                  },
                                  [](SettingsState& s) {
                                      s.lockDuration = LockDuration::minute1;
                                  }},
                      ControlCase{"ShowTimer",
                                  [](PageFixture& f) {
                                      QTest::mouseClick(f.page()->findChild<ToggleSwitch*>("showTimerSwitch"),
                                                        Qt::LeftButton);
                                  },
                                  [](SettingsState& s) {
                                      s.showTimer = false;
                                  }},
                      ControlCase{"ShowClock",
                                  [](PageFixture& f) {
                                      QTest::mouseClick(f.page()->findChild<ToggleSwitch*>("showClockSwitch"),
                                                        Qt::LeftButton);
                                  },
                                  [](SettingsState& s) {
                                      s.showClock = true;
                                  }},
                      ControlCase{"OverlayColour",
                                  [](PageFixture& f) {
                                      auto* well = f.page()->findChild<ColorWell*>("overlayColorWell");
                                      // The click opens the well's colour picker, and the colour
                                      // is then set in it as a user would pick it.
                                      QTest::mouseClick(well, Qt::LeftButton);
                                      // Picked in another colour model; stored as its sRGB components.
                                      well->picker()->setCurrentColor(QColor::fromHsv(0, 255, 255, 128));
                                  },
                                  [](SettingsState& s) {
                                      // Hue 0 at full saturation and value is pure red, so the
                                      // components come out 1, 0, 0 with alpha 128/255.
                                      s.overlayColor = CodableColor{1, 0, 0, 128 / 255.0};
                                  }},
                      ControlCase{"OverlayOpacityDraggedTo37Point4Percent",
                                  [](PageFixture& f) {
                                      auto* slider =
                                          f.page()->findChild<SteppedCircleSlider*>("overlayOpacitySlider");
                                      // Pressing at 0.1 and passing through 0.6 must send nothing.
                                      // Only the release at 0.374 sends a change, which is stored
                                      // as 0.37.
                                      QTest::mousePress(slider, Qt::LeftButton, {}, sliderPoint(slider, 0.1));
                                      QTest::mouseMove(slider, sliderPoint(slider, 0.6));
                                      QTest::mouseMove(slider, sliderPoint(slider, 0.374));
                                      EXPECT_TRUE(f.changes().empty()) << "nothing while the drag runs";
                                      QTest::mouseRelease(slider, Qt::LeftButton, {},
                                                          sliderPoint(slider, 0.374));
                                  },
                                  [](SettingsState& s) {
                                      s.overlayOpacity = 0.37;
                                  }}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// Two clicks before the store settles must both land, so the second change must not overwrite the
// first with a stale record.
TEST(SettingsPage, QuickChangesToTwoControlsBothSurviveAndReChoosingADurationSendsNothing) {
    PageFixture f([](AppFeature::State& s) {
        s.settings.showTimer = false;
        s.settings.showClock = false;
    });
    QTest::mouseClick(f.page()->findChild<ToggleSwitch*>("showTimerSwitch"), Qt::LeftButton);
    QTest::mouseClick(f.page()->findChild<ToggleSwitch*>("showClockSwitch"), Qt::LeftButton);
    f.settle();
    EXPECT_TRUE(f.root.store->state().settings.showTimer);
    EXPECT_TRUE(f.root.store->state().settings.showClock);

    auto* picker = f.page()->findChild<QComboBox*>("lockDurationPicker");
    const std::size_t before = f.changes().size();
    // Activating the duration that is already chosen sends no settingsChanged.
    emit picker->activated(picker->currentIndex());
    EXPECT_EQ(f.changes().size(), before);
}

// A wheel notch over a widget, as the window system delivers it: only such an event goes on to the
// widgets around one that does not take it.
void wheelNotchDown(QWidget* widget) {
    // An angle delta of -120 on the y axis is one notch down, aimed at the widget's centre.
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(widget, &wheel);  // as QTest delivers its key events; sendEvent would make it synthetic
}

// Fault mended: scrolling the page over a picker chose the picker's next option.
TEST(SettingsPage, AWheelNotchOverAPickerWithoutTheFocusScrollsThePageAndChangesNothing) {
    struct Picker {
        const char* name;
        // Whether the picker's choice reached what it chooses.
        std::function<bool(const PageFixture&)> chose;
    };
    // A setting's picker chose something when exactly one settingsChanged was reduced.
    const auto settingChanged = [](const PageFixture& f) {
        return f.changes().size() == 1;
    };
    const std::vector<Picker> pickers{
        {"languagePicker",
         [](const PageFixture&) {
             // One notch down from English picks the next option, Korean.
             return LocalizationManager::shared().currentLanguage() == AppLanguage::korean;
         }},
        {"lockDurationPicker", settingChanged},
        {"durationPicker", settingChanged},
        {"pressCountPicker", settingChanged},
    };
    for (const Picker& p : pickers) {
        SCOPED_TRACE(p.name);
        PageFixture f;
        QPointer<QComboBox> picker = f.page()->findChild<QComboBox*>(p.name);
        ASSERT_TRUE(picker);
        const int chosen = picker->currentIndex();
        QScrollBar* bar = f.page()->scrollArea()->verticalScrollBar();
        // Records the scroll position before the notch, to show that the page took the wheel
        // instead.
        const int scrolled = bar->value();

        wheelNotchDown(picker);
        f.settle();
        // A choice rebuilds the page, and the picker with it.
        ASSERT_TRUE(picker) << "the wheel chose something";
        EXPECT_GT(bar->value(), scrolled) << "the page scrolls";
        EXPECT_EQ(picker->currentIndex(), chosen);
        EXPECT_FALSE(p.chose(f));
        EXPECT_TRUE(f.changes().empty());
        // The language lives in the shared LocalizationManager, so it must still be English here.
        EXPECT_EQ(LocalizationManager::shared().currentLanguage(), AppLanguage::english);

        // Once the user has put the keyboard on it, the wheel is the picker's.
        picker->setFocus();
        wheelNotchDown(picker);
        f.settle();
        // With focus, the same notch chooses the next option.
        EXPECT_TRUE(p.chose(f));
    }
}

// Fault mended: the page's cards stood 48 points from the left edge and 63 from the right (the scroll bar
// took the right margin), the unlock-method page's 48 and 48, so the cards changed width between them.
TEST(SettingsPage, CardsKeepTheSameMarginsOnBothPagesWhetherTheScrollBarShowsOrNot) {
    PageFixture f;
    const auto expectMargins = [&](QWidget* page, const char* which) {
        SCOPED_TRACE(which);
        const auto cards = page->findChildren<ControlBackgroundStyle*>();
        ASSERT_FALSE(cards.empty());
        for (ControlBackgroundStyle* card : cards) {
            // Only visible cards whose parent is a section are measured.
            if (!card->isVisible() || !qobject_cast<SettingsSection*>(card->parentWidget())) {
                continue;
            }
            // The left edge in window coordinates must be 48. The right gap, the window width less
            // the card's right edge, must also be 48.
            const int left = card->mapTo(f.window.get(), QPoint(0, 0)).x();
            EXPECT_EQ(left, 48) << card->parentWidget()->objectName().toStdString();
            EXPECT_EQ(f.window->width() - (left + card->width()), 48)
                << card->parentWidget()->objectName().toStdString();
        }
    };
    // The page must scroll here, so the margins are measured while the bar takes up room.
    ASSERT_TRUE(f.page()->scrollArea()->verticalScrollBar()->isVisible())
        << "the page is taller than the window";
    expectMargins(f.page()->rootPage(), "settings page, scrolling");

    f.page()->findChild<NavigationLinkRow*>("configureUnlockMethods")->click();
    f.settle();
    expectMargins(f.page()->topPage(), "unlock-method page");
    // 500 by 600 is the smallest size the window allows, and the assertion below requires the
    // unlock-method page to scroll at it.
    f.window->resize(500, 600);
    f.settle();
    ASSERT_TRUE(f.page()->topPage()->findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
    expectMargins(f.page()->topPage(), "unlock-method page, scrolling");
}

// Fault mended: the logs' and the permissions' buttons stood taller than those of the other sections.
TEST(SettingsPage, EveryButtonOfThePageHasOneHeight) {
    testing::ScratchFolder folder;
    // A readable video file, with video turned on, brings up the video section's buttons.
    const std::filesystem::path video = folder.path() / "clip.mp4";
    testing::writeFile(video, "any readable file");
    PageFixture f([&](AppFeature::State& s) {
        s.hasAccessibilityPermission = false;  // the permission help and its two buttons show
        s.settings.videoEnabled = true;
        s.settings.backgroundVideoPath = video.string();
    });
    std::vector<std::pair<std::string, int>> heights;
    for (auto* button : f.page()->rootPage()->findChildren<StyledButton*>()) {
        if (button->isVisible()) {
            heights.emplace_back(button->objectName().toStdString(), button->height());
        }
    }
    // At least six visible buttons are expected, and each is compared with the first one found.
    ASSERT_GE(heights.size(), 6u) << "change, delete, record, grant, recheck, export";
    for (const auto& [name, height] : heights) {
        EXPECT_EQ(height, heights.front().second) << name << " against " << heights.front().first;
    }
}

TEST(SettingsPage, ControlsShowWhatTheRootStoreHolds) {
    PageFixture f;
    // One record with four changed fields is sent at once; after settling, each control must show
    // its own field.
    SettingsState settings = f.root.store->state().settings;
    settings.lockDuration = LockDuration::hours2;
    settings.showClock = true;
    settings.overlayOpacity = 0.29;
    settings.overlayColor = CodableColor{0.2, 0.4, 0.6, 1.0};
    f.root.store->send(AppFeature::settingsChanged{settings});
    f.settle();
    EXPECT_EQ(f.page()->findChild<QComboBox*>("lockDurationPicker")->currentText().toStdString(),
              localized("settings.lockDuration.2hours"));
    EXPECT_TRUE(f.page()->findChild<ToggleSwitch*>("showClockSwitch")->isChecked());
    // An opacity of 0.29 reads as 29%.
    EXPECT_EQ(f.page()->findChild<SteppedCircleSlider*>("overlayOpacitySlider")->labelText(), "29%");
    EXPECT_EQ(f.page()->findChild<ColorWell*>("overlayColorWell")->color(), toQColor(settings.overlayColor));
}

}  // namespace
}  // namespace lumenvale
