#include "Features/Lock/OverlayVideoLayer.h"

#include <QWidget>

namespace lumenvale {

QWidget* makeOverlayVideoLayer(const std::string&, VideoLoopType, std::optional<ScreenSpanInfo>,
                               QWidget* parent) {
    // Until the video background plays here, the layer is empty and the colour shows over the desktop.
    auto* layer = new QWidget(parent);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer->setObjectName(QStringLiteral("overlayVideoLayer"));
    return layer;
}

}  // namespace lumenvale
