#pragma once

#include <QString>

#include <functional>

#include "Models/AppLanguage.h"

namespace lumenvale {

// The text of a language's option in the language picker: its flag and its name in its own script
// (displayName), as far as the desktop's fonts draw them. Without a colour-emoji font the flag would be an
// empty box, so it is left out; without a font for the language's script the name would be boxes too, so
// its English name stands in. Either way every option reads, whatever the interface language.
QString languageOptionText(AppLanguage language, const std::function<bool(const QString&)>& drawable);

}  // namespace lumenvale
