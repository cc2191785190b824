#pragma once

namespace norvelin {

// What the toolbar reads of the session and the workflows.
struct ToolbarInputs {
    bool hasVideo = false;
    bool sessionBusy = false;     // the session store holds a job
    bool transcribing = false;
    bool importing = false;       // the foreground import
    bool backgroundWorking = false; // the copy or playback copy of an import
    bool exporting = false;
    bool importAvailable = false; // the import workflow is part of this build
    bool exportAvailable = false;
};

// A job of the session, a foreground import, a background copy or an export.
bool isBusy(const ToolbarInputs& in);
bool isHomeEnabled(const ToolbarInputs& in);
// Replacing the video or starting another export while a transcription or an export runs would let the
// running job finish into the wrong video or clear its busy state, so both wait.
bool isReplaceVideoEnabled(const ToolbarInputs& in);
bool isExportVideoEnabled(const ToolbarInputs& in);
bool isClearStorageEnabled(const ToolbarInputs& in);

} // namespace norvelin
