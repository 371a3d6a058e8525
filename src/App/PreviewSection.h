#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "App/AppFeature.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

namespace lumenvale {

class SectionHeader;

// The settings page's preview: a strip as wide as the section and 100 points high that shows, bottom to
// top, the checkerboard, the background video or GIF at its opacity, the overlay colour at its opacity and
// the hint text. Changing the colour or an opacity updates it in place; switching the video or the hint,
// choosing another file or editing the hint builds the picture anew, so the video starts again.
class PreviewSection : public QWidget {
    Q_OBJECT

public:
    // Makes the moving picture of the file at `path` (video or GIF, muted, looping, filling its bounds),
    // parented to `parent`; nullptr when there is none to show.
    using VideoLayerFactory = std::function<QWidget*(const QString& path, QWidget* parent)>;

    // The factory used by sections made without one. Until the video preview is plugged in here, the
    // preview has no video layer.
    static void setDefaultVideoLayerFactory(VideoLayerFactory factory);

    explicit PreviewSection(Store<AppFeature>& store, QWidget* parent = nullptr);
    PreviewSection(Store<AppFeature>& store, VideoLayerFactory factory, QWidget* parent = nullptr);
    ~PreviewSection() override;

    // "videoEnabled-path-showHint-customText": a change rebuilds the video layer.
    static QString identity(const SettingsState& settings);
    // The hint's lines in `width`: at most two, the second cut with an ellipsis when the text goes on.
    static QStringList hintLines(const QString& text, const QFont& font, qreal width);

    QWidget* composition() const;
    QWidget* videoLayer() const;

private:
    class Composition;

    void render();
    void retranslate();

    Store<AppFeature>& store_;
    VideoLayerFactory factory_;
    SectionHeader* header_;
    Composition* composition_;
    ObserverToken observation_;
    ObserverToken languageObservation_;
};

}  // namespace lumenvale
