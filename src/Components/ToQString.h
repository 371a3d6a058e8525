#pragma once

#include <QString>

#include <string_view>

namespace lumenvale {

// Text of the core (UTF-8: localized texts, state fields) for a widget.
inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace lumenvale
