#pragma once
#include "app/Dialogs.h"

namespace norvelin::bench {

// Dialogs that answer nothing: no bench waits on a person.
class NoDialogs final : public Dialogs {
public:
    std::optional<QString> chooseSaveFile(QWidget*, const SaveDialogRequest&) override { return std::nullopt; }
    std::optional<QString> chooseOpenFile(QWidget*, const OpenDialogRequest&) override { return std::nullopt; }
    int alert(QWidget*, const AlertRequest&) override { return -1; }
};

} // namespace norvelin::bench
