#pragma once
#include "foundation/DurableFile.h"

#include <QMetaType>
#include <QString>

#include <expected>
#include <memory>
#include <variant>

namespace norvelin {

// A tool that ran and exited with a failure status.
struct ToolError {
    QString domain;      // the tool or command name
    int code = 0;        // the exit status
    QString description; // what the tool wrote to its error output
    bool unreadableOutput = false; // that output was not UTF-8: the description is a stand-in of ours
};

// The child process could not be started at all.
struct LaunchError {
    QString command;
    QString description;
};

// The runner's own failures.
struct MediaToolProcessError {
    enum class Kind { timedOut, invalidPreview };
    Kind kind = Kind::invalidPreview;
    QString command;
    double seconds = 0;

    static MediaToolProcessError timedOut(const QString& command, double seconds) {
        return {Kind::timedOut, command, seconds};
    }
    static MediaToolProcessError invalidPreview() { return {Kind::invalidPreview, {}, 0}; }
    QString description() const;
};

// The import pipeline's own failures; descriptions are localised.
enum class VideoProcessError { sourceNotAccessible, copyFailed };
QString description(VideoProcessError error);

// A file could not be read, written, moved or decoded.
struct MediaFileError {
    QString description;
};

// The work was cancelled; never shown, never reported.
struct Cancelled {};

class MediaError {
public:
    // A failed durable write keeps its kind (a full disk is told apart).
    using Value = std::variant<ToolError, LaunchError, MediaToolProcessError, VideoProcessError, MediaFileError,
                               DurableWriteError, Cancelled>;

    // Defined out of line and shared: copies of an error stay cheap and never copy the variant.
    MediaError();
    MediaError(Value value);
    MediaError(ToolError value);
    MediaError(LaunchError value);
    MediaError(MediaToolProcessError value);
    MediaError(VideoProcessError value);
    MediaError(MediaFileError value);
    MediaError(DurableWriteError value);
    MediaError(Cancelled value);

    // What the user is told.
    QString description() const;
    // What the log keeps: the description, or for a refused write the file and the system's words.
    QString logText() const;
    bool isCancellation() const { return std::holds_alternative<Cancelled>(*m_value); }
    const Value& value() const { return *m_value; }
    template <class T> const T* as() const { return std::get_if<T>(m_value.get()); }

private:
    std::shared_ptr<const Value> m_value;
};

template <class T> using MediaResult = std::expected<T, MediaError>;

} // namespace norvelin

Q_DECLARE_METATYPE(norvelin::MediaError)
