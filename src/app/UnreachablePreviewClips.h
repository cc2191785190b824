#pragma once
#include <QString>

namespace norvelin {

// Removes the preview clips ("<name>-preview.mp4") of the data folder that no saved work can reach any
// more: a clip stays while a recent entry of an interrupted import names the source the clip records
// it was cut from, with the same content when both tell it (a clip that records no source: while the
// entry names it or could give it its name), or a saved session or entry names the file itself. A clip
// goes with the record of the file it was cut from and the group subtitle files written beside it, and
// a record whose clip has gone goes too, with that clip's group files. Group files of any other video
// stay, whatever its name. Links are never followed. Run at start, before any import; gives how many
// files went.
int removeUnreachablePreviewClips(const QString& dataFolder);

} // namespace norvelin
