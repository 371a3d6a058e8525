#pragma once

#include "Clients/FilePanelClient.h"

namespace lumenvale {

// The file dialogs as Qt windows, awaited without blocking the event loop. Cancelling the awaiting effect
// closes the dialog.
FilePanelClient makeLiveFilePanelClient();

}  // namespace lumenvale
