#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace lumenvale {

// Starts `arguments` (the program's path first) once `delay` has passed, without a shell: each argument
// reaches the program exactly as given. The program runs detached, in a session of its own, outlives this
// process and is never waited for. The variables named in `unset` are left out of its environment; open
// descriptors other than 0, 1 and 2 are not passed on. False only when no process could be made; a
// program that cannot be executed is not reported.
bool launchDetached(const std::vector<std::string>& arguments, std::chrono::milliseconds delay,
                    const std::vector<std::string>& unset = {});

}  // namespace lumenvale
