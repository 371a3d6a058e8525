// The shared style tokens follow the desktop's palette, light or dark, at paint time.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"
#include "Features/Settings/DeleteVerificationView.h"

namespace lumenvale {
namespace {

QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    return dark;
}

QPalette lightPalette() {
    QPalette light;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, QColor(20, 20, 20));
    return light;
}

TEST(StyleTokens, ColoursTakeTheDarkOrLightValueOfThePalette) {
    EXPECT_TRUE(Color::isDark(darkPalette()));
    EXPECT_FALSE(Color::isDark(lightPalette()));
    EXPECT_EQ(Color::windowBackground(darkPalette()), QColor(45, 45, 45));
    EXPECT_EQ(Color::windowBackground(lightPalette()), QColor(239, 239, 239));
    EXPECT_EQ(Color::subtleFill(darkPalette()), QColor::fromRgbF(1, 1, 1, 0.06f));
    EXPECT_EQ(Color::subtleFill(lightPalette()), QColor::fromRgbF(0, 0, 0, 0.05f));
    EXPECT_NE(SystemColor::red(darkPalette()), SystemColor::red(lightPalette()));
}

TEST(StyleTokens, FontsKeepTheirProportionsToTheDesktopFont) {
    const qreal body = Font::bodyText().pointSizeF();
    EXPECT_DOUBLE_EQ(body, QApplication::font().pointSizeF());
    EXPECT_NEAR(Font::sheetTitle().pointSizeF() / body, 18.0 / 13.0, 1e-6);
    EXPECT_NEAR(Font::descriptionText().pointSizeF() / body, 12.0 / 13.0, 1e-6);
    EXPECT_EQ(Font::headerTitle().weight(), QFont::DemiBold);
    EXPECT_EQ(Font::buttonLabel().weight(), QFont::Medium);
}

TEST(StyleTokens, AThemeSwitchRepaintsTheSheetBackground) {
    DeleteVerificationView sheet("Title", "Message", DeleteVerificationView::InputType::password);
    sheet.setPalette(lightPalette());
    EXPECT_EQ(sheet.grab().toImage().pixelColor(2, 2), QColor(239, 239, 239));
    sheet.setPalette(darkPalette());
    EXPECT_EQ(sheet.grab().toImage().pixelColor(2, 2), QColor(45, 45, 45));
}

}  // namespace
}  // namespace lumenvale
