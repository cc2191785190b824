#pragma once

class QFileDialog;

namespace norvelin {

// Qt's file dialog lists sizes and dates in the system's formats, whose month names are English under
// a locale the interface has no texts for (C, say): this makes its lists show them as the interface's
// language does, in columns as wide as what they list. Call before the dialog is shown.
void showInInterfaceFormats(QFileDialog& dialog);

// Qt opens its file dialog at its layout's own size, where the name beside the size, type and date is
// cut short ("Entrevi…ora.mkv"): this opens it wide enough for a long name and those columns, as far as
// the screen allows. Call once the dialog has all its parts, before it is shown.
void openWithRoomForNames(QFileDialog& dialog);

} // namespace norvelin
