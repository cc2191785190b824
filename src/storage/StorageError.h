#pragma once
#include "foundation/DurableFile.h"

#include <QString>

#include <variant>

namespace norvelin {

// A file could not be read, written, created or removed.
struct FileError {
    QString path;
    QString message;
    QString description() const;
};

// Stored JSON that is not in the expected form.
struct DecodingError {
    QString message;
    QString description() const;
};

// The session archive was written by a newer version of the app.
struct ProjectSessionStoreError {
    qint64 version = 0;
    QString description() const;
};

// The project-file acceptance rule failed.
struct NorvelinProjectFileError {
    enum class Kind { unsupportedVersion, invalidKind };
    Kind kind = Kind::invalidKind;
    qint64 version = 0;
    QString projectKind;
    static NorvelinProjectFileError unsupportedVersion(qint64 version) { return {Kind::unsupportedVersion, version, {}}; }
    static NorvelinProjectFileError invalidKind(const QString& kind) { return {Kind::invalidKind, 0, kind}; }
    bool operator==(const NorvelinProjectFileError&) const = default;
    QString description() const;
};

// Making a project file needs an open video's work session.
enum class ProjectExportError { noActiveProject };
QString description(ProjectExportError error);

struct NorvelinProjectBundleError {
    enum class Kind { zipFailed, missingProjectJSON, missingMedia, notEnoughSpace };
    Kind kind = Kind::zipFailed;
    QString text; // zipFailed only: what the archive library said
    qint64 needed = 0, available = 0; // notEnoughSpace only: bytes on the disk that is short
    static NorvelinProjectBundleError zipFailed(const QString& text) { return {Kind::zipFailed, text}; }
    static NorvelinProjectBundleError missingProjectJSON() { return {Kind::missingProjectJSON, {}}; }
    static NorvelinProjectBundleError missingMedia() { return {Kind::missingMedia, {}}; }
    static NorvelinProjectBundleError notEnoughSpace(qint64 needed, qint64 available) {
        return {Kind::notEnoughSpace, {}, needed, available};
    }
    bool operator==(const NorvelinProjectBundleError&) const = default;
    QString description() const;
};

// Any failure of the storage layer, passed on unchanged from where it arose. A write the system refused
// keeps why (DurableWriteError): the user is told that in their words, the log keeps the system's.
struct StorageError {
    std::variant<FileError, DecodingError, ProjectSessionStoreError, NorvelinProjectFileError, NorvelinProjectBundleError,
                 DurableWriteError>
        value;
    // What the user is told.
    QString description() const;
    // What the log keeps: the description, or for a refused write the file and the system's words.
    QString logText() const;

    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    template <class T> const T* as() const { return std::get_if<T>(&value); }
};

} // namespace norvelin
