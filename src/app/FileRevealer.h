#pragma once
#include <QString>

namespace norvelin {

// Shows a written file to the user in the file manager.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const QString& path) = 0;
};

// The freedesktop FileManager1 D-Bus call (the file selected in its folder); when no file manager
// answers, the folder is opened instead.
class DesktopFileRevealer final : public FileRevealer {
public:
    void reveal(const QString& path) override;
    // Only the D-Bus call: false when no file manager took it.
    static bool showItemsOverDBus(const QString& path);
};

} // namespace norvelin
