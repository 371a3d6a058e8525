// The language picker's options on desktops with and without the fonts for flags and for each script.

#include <gtest/gtest.h>

#include <QFont>

#include <string>

#include "App/LanguageOptionText.h"
#include "Components/GlyphCoverage.h"

namespace lumenvale {
namespace {

// A desktop's fonts, told by what they lack.
struct Desktop {
    bool flags;
    bool cjk;

    bool draws(const QString& text) const {
        for (const char32_t c : text.toUcs4()) {
            const bool flag = c >= 0x1F1E6 && c <= 0x1F1FF;  // the regional indicators that make flags
            const bool script = c >= 0x1100 && c != 0x00E7 && !(c >= 0x1F1E6 && c <= 0x1F1FF);
            if ((flag && !flags) || (script && !cjk)) {
                return false;
            }
        }
        return true;
    }
};

// Fault mended: without a colour-emoji and a CJK font the flags were empty boxes and "한국어" was tofu.
TEST(LanguageOptionText, EveryOptionReadsWhateverFontsTheDesktopHas) {
    struct Case {
        Desktop desktop;
        AppLanguage language;
        const char* shown;
    };
    const Case cases[] = {
        {{true, true}, AppLanguage::korean, "🇰🇷 한국어"},
        {{true, true}, AppLanguage::french, "🇫🇷 Français"},
        {{false, true}, AppLanguage::japanese, "日本語"},
        {{false, true}, AppLanguage::spanish, "Español"},
        {{true, false}, AppLanguage::chineseTraditional, "🇹🇼 Traditional Chinese"},
        {{false, false}, AppLanguage::chineseSimplified, "Simplified Chinese"},
        {{false, false}, AppLanguage::korean, "Korean"},
        {{false, false}, AppLanguage::french, "Français"},
        {{false, false}, AppLanguage::english, "English"},
    };
    for (const Case& c : cases) {
        const QString shown =
            languageOptionText(c.language, [&c](const QString& text) { return c.desktop.draws(text); });
        EXPECT_EQ(shown.toStdString(), c.shown);
    }
}

TEST(GlyphCoverage, TellsWhatNoFontOfTheDesktopHas) {
    const QFont font;
    EXPECT_TRUE(fontsDraw(QStringLiteral("Français"), font));
    EXPECT_FALSE(fontsDraw(QString::fromUcs4(U"\U000F0000"), font)) << "a private-use character";
}

}  // namespace
}  // namespace lumenvale
