#pragma once

namespace lumenvale::testing {

// Makes every runtime issue a non-fatal GoogleTest failure at the place that reported it.
void failOnRuntimeIssues();

}  // namespace lumenvale::testing
