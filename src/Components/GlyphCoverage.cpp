#include "Components/GlyphCoverage.h"

#include <QGlyphRun>
#include <QTextLayout>

namespace lumenvale {

bool fontsDraw(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0) {
                return false;  // the font's "missing glyph": no font has this character
            }
        }
    }
    return true;
}

}  // namespace lumenvale
