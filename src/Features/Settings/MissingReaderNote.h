#pragma once

#include <memory>

#include "Services/OnceNote.h"

namespace lumenvale {

// Most machines have no fingerprint reader, and nothing is wrong with them: the unlock-method page says so
// in one line a run, not at every visit. The live value is the process's; a test's store gets its own.
struct MissingReaderNoteKey {
    using Value = std::shared_ptr<OnceNote>;
    static Value testValue() { return std::make_shared<OnceNote>(); }
    static const char* name() { return "missingReaderNote"; }
};

}  // namespace lumenvale
