// The shared style tokens follow the desktop's palette, light or dark, at paint time.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "Components/NamedSymbolView.h"
#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"
#include "Features/Settings/DeleteVerificationView.h"

namespace lumenvale {
namespace {

// Dark window and base with light text.
QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    return dark;
}

// Only the window colours are set; Base keeps the default palette's value, which the light tokens
// below use.
QPalette lightPalette() {
    QPalette light;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, QColor(20, 20, 20));
    return light;
}

TEST(StyleTokens, ColoursTakeTheDarkOrLightValueOfThePalette) {
    EXPECT_TRUE(Color::isDark(darkPalette()));
    EXPECT_FALSE(Color::isDark(lightPalette()));
    // In the dark, the background token is (45, 45, 45), not the palette's Window colour of (30,
    // 30, 30).
    EXPECT_EQ(Color::windowBackground(darkPalette()), QColor(45, 45, 45));
    EXPECT_EQ(Color::windowBackground(lightPalette()), QColor(239, 239, 239));
    EXPECT_EQ(Color::subtleFill(darkPalette()), QColor::fromRgbF(1, 1, 1, 0.06f));
    EXPECT_EQ(Color::subtleFill(lightPalette()), QColor::fromRgbF(0, 0, 0, 0.05f));
    EXPECT_NE(SystemColor::red(darkPalette()), SystemColor::red(lightPalette()));
    EXPECT_EQ(Color::controlFill(darkPalette()), QColor::fromRgbF(1, 1, 1, 0.07f));
    EXPECT_EQ(Color::controlFill(lightPalette()), lightPalette().color(QPalette::Base));
    EXPECT_EQ(Color::controlBorder(darkPalette()), QColor::fromRgbF(1, 1, 1, 0.06f));
    EXPECT_EQ(Color::controlBorder(lightPalette()), QColor::fromRgbF(0, 0, 0, 0.12f));
}

// Every text style is sized as a ratio of the desktop body font, with 13 as the body's base.
TEST(StyleTokens, FontsKeepTheirProportionsToTheDesktopFont) {
    const qreal body = Font::bodyText().pointSizeF();
    EXPECT_DOUBLE_EQ(body, QApplication::font().pointSizeF());
    EXPECT_DOUBLE_EQ(Font::sectionHeader().pointSizeF(), body);
    EXPECT_EQ(Font::sectionHeader().weight(), QFont::DemiBold);
    EXPECT_NEAR(Font::rowTitle().pointSizeF() / body, 14.0 / 13.0, 1e-6);
    EXPECT_EQ(Font::rowTitle().weight(), QFont::Medium);
    EXPECT_NEAR(Font::sheetTitle().pointSizeF() / body, 18.0 / 13.0, 1e-6);
    EXPECT_NEAR(Font::descriptionText().pointSizeF() / body, 12.0 / 13.0, 1e-6);
    EXPECT_EQ(Font::headerTitle().weight(), QFont::DemiBold);
    EXPECT_EQ(Font::buttonLabel().weight(), QFont::Medium);

    // Fault mended: a 10-point caption came out at 7.7 points beside a 10-point desktop font.
    EXPECT_NEAR(Font::system(10).pointSizeF() / body, 0.9, 1e-6);
    // Both 10 and 11 come out at nine tenths of the body size.
    EXPECT_NEAR(Font::system(11).pointSizeF() / body, 0.9, 1e-6);
}

// `top` laid over the opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom) {
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

// The contrast ratio of two opaque colours, as the web's accessibility guidelines define it.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Black on white gives (1 + 0.05) / (0 + 0.05) = 21, the highest ratio.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Fault mended: the orange warning text stood at about 2:1 against its box.
TEST(StyleTokens, WarningTextReadsOnACardAndOnAWarningsBoxInBothLooks) {
    // The card is the control fill over the window background, and the warnings box is the warning
    // fill over that card. 4.5:1 is the guidelines' minimum for normal text.
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        SCOPED_TRACE(Color::isDark(palette) ? "dark" : "light");
        const QColor card = over(Color::controlFill(palette), Color::windowBackground(palette));
        const QColor box = over(Color::warningFill(palette), card);
        EXPECT_GE(contrast(SystemColor::orangeText(palette), card), 4.5);
        EXPECT_GE(contrast(SystemColor::orangeText(palette), box), 4.5);
    }
}

// Pixel (2, 2) shows the sheet's background. After the palette changes, the grab must show the
// dark background token, not the old light one.
TEST(StyleTokens, AThemeSwitchRepaintsTheSheetBackground) {
    DeleteVerificationView sheet("Title", "Message", DeleteVerificationView::InputType::password);
    sheet.setPalette(lightPalette());
    EXPECT_EQ(sheet.grab().toImage().pixelColor(2, 2), QColor(239, 239, 239));
    sheet.setPalette(darkPalette());
    EXPECT_EQ(sheet.grab().toImage().pixelColor(2, 2), QColor(45, 45, 45));
}

// A card on a window-coloured background, as the settings page shows it.
struct CardOnWindow {
    // The window fills itself with the palette's Window colour, so pixels outside the card show
    // (30, 30, 30) or (239, 239, 239). The card sits at 20, 20 and is 160 by 60.
    explicit CardOnWindow(const QPalette& palette) {
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.setBackgroundRole(QPalette::Window);
        window.resize(200, 120);
        card = new ControlBackgroundStyle(&window);
        card->setGeometry(20, 20, 160, 60);
    }
    QImage image() { return window.grab().toImage(); }

    QWidget window;
    ControlBackgroundStyle* card;
};

// Larger means darker: 0 for white, 255 for black.
int darkness(const QColor& c) {
    return 255 - c.lightness();
}

TEST(StyleTokens, ACardIsAFilledRoundedBoxWithABorderAndAShadowOnlyInTheLight) {
    const QColor dark(30, 30, 30);
    CardOnWindow night(darkPalette());
    QImage image = night.image();
    // The card's rectangle is in the card's own coordinates; adding its 20-pixel top offset gives
    // the window row.
    const int cardBottom = 20 + qRound(night.card->cardRect().bottom());
    EXPECT_GT(image.pixelColor(100, 50).lightness(), dark.lightness()) << "a 7 % white fill";
    EXPECT_LT(image.pixelColor(100, 50).lightness(), dark.lightness() + 30);
    EXPECT_EQ(image.pixelColor(100, cardBottom + 2), dark) << "no shadow in the dark";
    // (21, 21) is inside the card's bounds but outside its rounded corner, so the window colour
    // shows.
    EXPECT_EQ(image.pixelColor(21, 21), dark) << "rounded corners";

    CardOnWindow day(lightPalette());
    image = day.image();
    EXPECT_EQ(image.pixelColor(100, 50), lightPalette().color(QPalette::Base));
    // Row 20 is the card's top edge, where the border is drawn.
    EXPECT_GT(darkness(image.pixelColor(100, 20)), darkness(lightPalette().color(QPalette::Base)) + 20)
        << "a 12 % black border";
    // One pixel below the card's bottom, where a light shadow falls.
    const int shadow = darkness(image.pixelColor(100, cardBottom + 1));
    EXPECT_GT(shadow, darkness(QColor(239, 239, 239))) << "a shadow below";
    EXPECT_LT(shadow, darkness(QColor(239, 239, 239)) + 20) << "a faint one";
}

TEST(StyleTokens, ASectionIsItsHeaderAboveItsCardAndAFooterNoteWrapsWithoutLosingText) {
    SettingsSection section(QStringLiteral("sample"), QStringLiteral("General"), "gearshape");
    EXPECT_EQ(section.objectName(), "sample");
    EXPECT_EQ(section.header()->title(), "General");
    EXPECT_TRUE(section.header()->findChild<NamedSymbolView*>()->isKnown());
    section.addRow();
    section.addRow();
    // Dividers go between rows only, so two rows give one.
    EXPECT_EQ(section.card()->findChildren<Divider*>().size(), 1) << "one divider between two rows";

    // Sixty words, far too long for one line at 200 pixels.
    const QString text = QString(QStringLiteral("word ")).repeated(60);
    FooterDescription footer(text);
    EXPECT_EQ(footer.text(), QStringLiteral("* ") + text);
    const int oneLine = QFontMetrics(footer.font()).height();
    // At 200 pixels wide, the height covers 24 points of space plus at least eight lines, so no
    // wrapped line is cut off.
    EXPECT_GE(footer.heightForWidth(200), 24 + 8 * oneLine) << "every line, below 24 points of space";
}

}  // namespace
}  // namespace lumenvale
