#pragma once

class QFileDialog;

namespace norvelin {

// Qt's file dialog lists sizes and dates in the system's formats, whose month names are English under
// a locale the interface has no texts for (C, say): this makes its lists show them as the interface's
// language does, in columns as wide as what they list. Call before the dialog is shown.
void showInInterfaceFormats(QFileDialog& dialog);

} // namespace norvelin
