#pragma once

#include "ui/WholeNameFileDialog.h"

namespace norvelin {

// A save dialog that saves a name with quotes under its whole name, with the default suffix where it has
// none, and asks before a file of that name is replaced, as Qt does.
class SaveFileDialog : public WholeNameFileDialog {
public:
    using WholeNameFileDialog::WholeNameFileDialog;

    void accept() override;
};

} // namespace norvelin
