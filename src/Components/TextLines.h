#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace lumenvale {

// `text` wrapped into lines of at most `width` in `font`, at most `maxLines` of them: when the text goes on,
// the last one ends with an ellipsis. A word wider than the line is broken where it must be.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines);

}  // namespace lumenvale
