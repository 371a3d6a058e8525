#pragma once

#include <functional>

#include "Runtime/ObserverToken.h"

class QObject;

namespace lumenvale {

// Runs `changed` after each change of the interface language, on a later turn of the event loop (the
// language may be switched from a control that `changed` is about to rebuild), and only while `owner`
// lives. Ends when the returned token goes.
ObserverToken observeLanguage(QObject* owner, std::function<void()> changed);

}  // namespace lumenvale
