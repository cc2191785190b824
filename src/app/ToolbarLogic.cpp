/*
 * Derives each toolbar button's enabled state from a snapshot of session and workflow flags; every
 * function reads only its input.
 */
#include "app/ToolbarLogic.h"

namespace norvelin {

bool isBusy(const ToolbarInputs& in) { return in.sessionBusy || in.importing || in.backgroundWorking || in.exporting; }

bool isHomeEnabled(const ToolbarInputs& in) { return in.hasVideo && !isBusy(in); }

// Unlike home and clear storage, a session job, a foreground import or a background import copy
// does not block this.
bool isReplaceVideoEnabled(const ToolbarInputs& in) {
    return in.hasVideo && in.importAvailable && !in.transcribing && !in.exporting;
}

bool isExportVideoEnabled(const ToolbarInputs& in) {
    return in.hasVideo && in.exportAvailable && !in.transcribing && !in.exporting;
}

bool isClearStorageEnabled(const ToolbarInputs& in) { return !isBusy(in); }

} // namespace norvelin
