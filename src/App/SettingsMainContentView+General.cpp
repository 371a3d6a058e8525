// The general section (the interface language) and the security section (the unlock method in use, and the
// way to the unlock-method page).

#include <QComboBox>
#include <QHBoxLayout>

#include "App/LanguageOptionText.h"
#include "App/SettingsMainContentView.h"
#include "Components/GlyphCoverage.h"
#include "Components/NamedSymbolView.h"
#include "Components/NavigationLinkRow.h"
#include "Components/StyleTokens.h"
#include "Components/SystemColor.h"
#include "Components/ToQString.h"
#include "Models/AppLanguage.h"
#include "Models/UnlockMethod.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

// Builds two settings cards, each a SettingsSection whose rows are filled with widgets. The
// language card lists every AppLanguage case in a menu picker. Its selected index comes from
// LocalizationManager's current language, and a pick sets the language through that same manager,
// not through the settings store. The security card shows the unlock method from the state's
// settings, which the callback passed to follow refreshes, and a navigation row whose click calls
// openUnlockMethodPage.
QWidget* SettingsMainContentView::generalSection() {
    auto* section = new SettingsSection(QStringLiteral("generalSection"),
                                        toQString(localized("settings.general")), "gearshape");
    QHBoxLayout* row = section->addRow();
    row->addWidget(rowTitle(toQString(localized("settings.language.select")), section->card()));
    row->addStretch(1);

    // The options name each language in its own script, whatever the interface language, as far as the
    // desktop's fonts draw it. The manager stores and loads nothing for the language already set.
    QStringList options;
    // The options are appended in allCases order, and the picker's index maps back through
    // allCases<AppLanguage>() in the setter below, so the two must keep one case order.
    for (const AppLanguage language : allCases<AppLanguage>()) {
        options.append(languageOptionText(
            language, [font = Font::bodyText()](const QString& text) { return fontsDraw(text, font); }));
    }
    row->addWidget(menuPicker(
        "languagePicker", 140, options,
        [](const AppFeature::State&) {
            return static_cast<int>(caseIndex(LocalizationManager::shared().currentLanguage()));
        },
        [](std::size_t index) {
            // The index is a picker row, and those rows were built from allCases, so it lies
            // within that list.
            LocalizationManager::shared().setCurrentLanguage(allCases<AppLanguage>()[index]);
        },
        section->card()));
    return section;
}

QWidget* SettingsMainContentView::securitySection() {
    auto* section = new SettingsSection(QStringLiteral("securitySection"),
                                        toQString(localized("settings.security")), "lock.shield");
    QWidget* card = section->card();

    QHBoxLayout* current = section->addRow();
    current->setSpacing(12);
    // Both widgets start with no name or text; the follow callback below fills them from the
    // stored unlock method.
    auto* methodSymbol = new NamedSymbolView({}, 18, SystemColor::accent);
    methodSymbol->setObjectName(QStringLiteral("currentMethodSymbol"));
    current->addWidget(framedSymbol(methodSymbol, 24, card));
    auto* methodLabel = rowTitle({}, card);
    methodLabel->setObjectName(QStringLiteral("currentMethod"));
    current->addWidget(methodLabel);
    current->addStretch(1);
    auto* caption = new TintedLabel(SystemColor::secondaryLabel, Font::descriptionText(), card);
    caption->setText(toQString(localized("settings.security.currentMethod")));
    current->addWidget(caption);
    // Each call re-reads state.settings.unlockMethod, so a method stored from elsewhere updates
    // the symbol and label here.
    follow([methodSymbol, methodLabel](const AppFeature::State& state) {
        const UnlockMethod method = state.settings.unlockMethod;
        methodSymbol->setName(std::string(symbolName(method)));
        methodLabel->setText(toQString(displayName(method)));
    });

    auto* configure = new NavigationLinkRow();
    configure->setObjectName(QStringLiteral("configureUnlockMethods"));
    QHBoxLayout* layout = configure->rowLayout();
    layout->addWidget(
        framedSymbol(new NamedSymbolView("gearshape", 18, SystemColor::secondaryLabel), 24, configure));
    auto* title = rowTitle(toQString(localized("settings.security.configureUnlock")), configure);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(new NamedSymbolView("chevron.right", 12, SystemColor::secondaryLabel, configure));
    // This row only navigates; nothing in this section writes the unlock method.
    connect(configure, &QAbstractButton::clicked, this, &SettingsMainContentView::openUnlockMethodPage);
    section->addRowWidget(configure);
    return section;
}

}  // namespace lumenvale
