#pragma once

#include <QFont>
#include <QString>

namespace lumenvale {

// Whether the desktop's fonts draw every character of `text` when it is shown in `font`: in that font or in
// one Qt falls back to. A character no font has would show as an empty box.
bool fontsDraw(const QString& text, const QFont& font);

}  // namespace lumenvale
