#pragma once

namespace lumenvale::testing {

// What every test process starts with: runtime issues fail the test that caused them, dependencies
// default to their test values, and log lines nobody captures are dropped instead of reaching the real
// log folder.
void installTestEnvironment();

}  // namespace lumenvale::testing
