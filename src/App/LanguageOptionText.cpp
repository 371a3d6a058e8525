/*
 * Splits the localized display name at its first space into flag and name, and falls back to the
 * English name or drops the flag when the `drawable` check rejects either part.
 */
#include "App/LanguageOptionText.h"

#include <QStringList>

#include "Components/ToQString.h"

namespace lumenvale {

QString languageOptionText(AppLanguage language, const std::function<bool(const QString&)>& drawable) {
    const QString whole = toQString(displayName(language));
    // With no space, indexOf gives -1, so left(-1) and mid(0) both yield the whole name as flag
    // and as name.
    const qsizetype blank = whole.indexOf(QLatin1Char(' '));
    const QString flag = whole.left(blank);
    QString name = whole.mid(blank + 1);
    if (!drawable(name)) {
        name = toQString(englishName(language));
    }
    return drawable(flag) ? flag + QLatin1Char(' ') + name : name;
}

}  // namespace lumenvale
