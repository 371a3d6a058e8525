/*
 * Style helpers shared by the unlock views: tint resolution, fixed white, pixel-sized fonts, a
 * forced dark palette and localized text lookup.
 */
#include "Features/Unlock/UnlockStyle.h"

#include "Services/LocalizationManager.h"
#include "Services/TextFormat.h"

namespace lumenvale {

QColor Tint::resolve(const QPalette& palette) const {
    QColor resolved = color ? color(palette) : palette.color(QPalette::WindowText);
    // The tint's alpha multiplies the colour's own alpha. For example, a colour at 0.5 with a tint
    // alpha of 0.3 ends up at 0.15.
    resolved.setAlphaF(static_cast<float>(resolved.alphaF() * alpha));
    return resolved;
}

QColor whiteColor(const QPalette&) {
    return Qt::white;
}

QFont cardFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QPalette darkAppearance(const QPalette& base) {
    QPalette dark = base;
    // All three groups are set so that inactive and disabled widgets keep the dark look.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(45, 45, 45));
        dark.setColor(group, QPalette::WindowText, Qt::white);
        dark.setColor(group, QPalette::Text, Qt::white);
        dark.setColor(group, QPalette::ButtonText, Qt::white);
        dark.setColor(group, QPalette::Base, QColor(28, 28, 30));
        dark.setColor(group, QPalette::Button, QColor(58, 58, 60));
        dark.setColor(group, QPalette::Mid, QColor(90, 90, 92));
        dark.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 100));
    }
    // This runs after the loop, so disabled text ends up as dimmed white rather than the plain
    // white set above.
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 255, 255, 110));
    return dark;
}

QString unlockText(const LocalizationManager& texts, const char* key) {
    return QString::fromStdString(texts.text(key));
}

QString unlockText(const LocalizationManager& texts, const char* key, std::int64_t number) {
    // The number is passed as the only format argument to the localized text.
    return QString::fromStdString(formatText(texts.text(key), {FormatArg(number)}));
}

}  // namespace lumenvale
