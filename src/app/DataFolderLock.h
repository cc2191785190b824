#pragma once
#include <QString>

#include <memory>

class QLockFile;

namespace norvelin {

// The lock in the data folder that only one running instance holds: two windows writing one session
// archive would drop each other's sessions. Held until this object goes.
class DataFolderLock {
public:
    enum class Claim {
        taken,          // this process holds it now
        heldByAnother,  // another running instance holds the folder
        none,           // no lock could be made (no usable folder): nothing to guard, none held
    };

    DataFolderLock();
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Tries once, without waiting; the folder is made when missing. A lock left by a crashed run is
    // taken over.
    Claim take(const QString& folder);

    // The lock's file in `folder`.
    static QString path(const QString& folder);

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace norvelin
