#pragma once
#include "storage/NorvelinProjectFile.h"
#include "storage/StorageError.h"
#include "storage/ZipArchive.h"

#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace norvelin {

// An opened bundle: the accepted record, the unpacked video and the folder holding both.
// The caller removes extractDirectory when it is done with the video.
struct NorvelinProjectBundleContents {
    NorvelinProjectFile project;
    QString mediaPath;
    QString extractDirectory;
    bool operator==(const NorvelinProjectBundleContents&) const = default;

    // The name the user knows the video by: the one the record keeps (the bundle stores the video under
    // its data folder copy's name, which may be apart from it), else the name it is stored under.
    QString videoName() const;
};

inline QString projectBundleExtension() { return QStringLiteral("norvelinbundle"); }

// Writes "project.json" and "media/<video file name>" into a zip at destination. The archive is made
// beside the destination and renamed over it only when complete, so a failure leaves an existing
// bundle as it was. Blocking: call it off the GUI thread (as a BackgroundJob). `begun`, for tests to hold
// the write, runs once the file beside the destination is made.
std::expected<void, StorageError> writeProjectBundle(const QString& destination, const NorvelinProjectFile& project,
                                                     const QString& videoPath, const std::function<void()>& begun = {});

// Unpacks a bundle into a new private "norvelin-bundle-open-<UUID>" folder of the data folder, finds
// and accepts the record and finds the video. Refused before anything is unpacked when the disks
// cannot hold the unpacked files and their copy in the data folder. On failure nothing is left behind.
std::expected<NorvelinProjectBundleContents, StorageError> openProjectBundle(const QString& bundlePath,
                                                                             const ZipExtractionLimits& limits = {});

// Removes the unpack folders of bundle opens a killed run left in the data folder; gives how many went.
int removeAbandonedBundleUnpacks(const QString& dataFolder);

// "project.json" directly in the folder, else the shallowest one below it (hidden entries skipped,
// names in sorted order).
std::expected<QString, StorageError> findProjectJSON(const QString& folderPath);

// The first regular, non-hidden file directly in the folder, by name; none when there is none.
std::expected<std::optional<QString>, StorageError> firstMediaFile(const QString& folderPath);

} // namespace norvelin
