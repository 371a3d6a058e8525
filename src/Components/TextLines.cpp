/*
 * Wraps text with QTextLayout into at most a given number of lines, then rebuilds each line as a
 * substring so callers can paint them as plain strings.
 */
#include "Components/TextLines.h"

#include <QFontMetricsF>
#include <QList>
#include <QTextLayout>

namespace lumenvale {

QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines) {
    QStringList lines;
    // Nothing to lay out or no room for it gives an empty list.
    if (text.isEmpty() || width <= 0 || maxLines <= 0) {
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> laid;
    // Every line is laid out first, so the count shows whether text remains past the last allowed
    // line.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        laid.append(line);
    }
    layout.endLayout();
    for (int i = 0; i < laid.size() && i < maxLines; ++i) {
        const QTextLine& line = laid[i];
        // With maxLines 2 and four laid lines, line two takes all the remaining text, whitespace
        // and line breaks collapsed, elided to the width.
        if (i == maxLines - 1 && laid.size() > maxLines) {
            lines.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(),
                                                        Qt::ElideRight, width));
        } else {
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    return lines;
}

}  // namespace lumenvale
