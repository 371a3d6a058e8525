#pragma once

// The serial queue moved to the runtime, where the core's services use it too.
#include "Runtime/SerialQueue.h"
