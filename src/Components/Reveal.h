#pragma once

class QWidget;

namespace lumenvale {

// How a row appears: fading in, or fading in while it slides down from its top edge.
enum class Reveal { fade, fadeAndSlideFromTop };

// Shows or hides `widget`. A widget that appears does so with a short ease-in-out animation; one that goes
// away goes at once. Its visibility follows `shown` at once either way, so layout and tests see the state.
void setRevealed(QWidget* widget, bool shown, Reveal reveal = Reveal::fade, int durationMs = 200);

}  // namespace lumenvale
