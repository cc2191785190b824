#pragma once
#include <QFile>
#include <QString>

#include <memory>

namespace norvelin {

// Where a release is downloaded: a folder of its own in the temporary folder ("norvelin-update-XXXXXX",
// only the user's) holding one file. The folder is held (locked) by this object from before it has its
// name until it is gone with its file, as the object goes: the start-up clean-up of another instance,
// or of another data folder, takes only folders nobody holds, those of killed runs.
class UpdateDownload {
public:
    // A new folder; null when none can be made.
    static std::unique_ptr<UpdateDownload> make();
    ~UpdateDownload();
    UpdateDownload(const UpdateDownload&) = delete;
    UpdateDownload& operator=(const UpdateDownload&) = delete;

    // The folder's file, opened for writing; whether it opened.
    bool open();
    QFile& file() { return m_file; }
    QString folder() const { return m_folder; }

    // Removes the download folders that killed runs of this user left; a download held by its run
    // stays. Gives how many files went.
    static int removeAbandoned();

private:
    UpdateDownload(QString folder, int held);

    QString m_folder;
    int m_held; // the folder, open and locked
    QFile m_file;
};

} // namespace norvelin
