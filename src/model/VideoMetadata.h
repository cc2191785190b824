#pragma once
#include "model/SubtitleDocument.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <limits>
#include <optional>

namespace norvelin {

// A media time as value / timescale; a timescale of 0 means invalid (no duration known).
struct MediaTime {
    qint64 value = 0;
    qint32 timescale = 0;

    static MediaTime invalid() { return {}; }
    // Rounded to the timescale (600 for probed durations); non-finite seconds give an invalid time.
    static MediaTime fromSeconds(double seconds, qint32 timescale = 600) {
        if (!std::isfinite(seconds) || timescale <= 0) return invalid();
        const double scaled = std::round(seconds * timescale);
        if (!(std::abs(scaled) < 9.2e18)) return invalid();
        return {qint64(scaled), timescale};
    }
    bool isValid() const { return timescale > 0; }
    // NaN when invalid.
    double seconds() const {
        return isValid() ? double(value) / double(timescale) : std::numeric_limits<double>::quiet_NaN();
    }
    bool operator==(const MediaTime&) const = default;
};

struct AudioStream {
    int streamIndex = 0;
    std::optional<QString> language; // tag as written in the file ("por", "eng", "und")
    std::optional<QString> title;
    std::optional<QString> codec;

    // The stream's language tag normalised to a two-letter code.
    std::optional<QString> normalizedLanguageCode() const;
};

struct SubtitleStream {
    int streamIndex = 0;
    std::optional<QString> title;
    std::optional<QString> language;
    SubtitleCodec codec = SubtitleCodec::unknown; // srt or ass

    // The label in the source list (see embeddedStreamDisplayName).
    QString displayName() const;
};

// One stream of a container as the export mux needs it.
struct ContainerStream {
    int streamIndex = 0;
    QString codecType; // "video", "audio", "subtitle", "attachment", "data"
    QString codecName; // empty when the probe named none
    std::optional<QString> title;
    int quarterTurns = 0; // of a video stream: see FFProbeStream::quarterTurns()
    bool operator==(const ContainerStream&) const = default;
};

// Every stream of one file, in file order, as the probe saw it.
struct ContainerLayout {
    QString path; // the file the streams belong to (the original of a playback proxy)
    QList<ContainerStream> streams;
    bool operator==(const ContainerLayout&) const = default;
};

// The probed description of an opened video; rebuilt on every open, never stored.
struct VideoMetadata {
    QUuid id = freshIdentity();
    QUrl url;
    QString fileName;
    qint64 fileSize = 0;
    QString fileType; // extension in lower case
    MediaTime duration;
    double width = 0;
    double height = 0;
    QList<AudioStream> audios;
    QList<SubtitleStream> subtitles;
    // What the import's probe saw of the file an export muxes, so the export never probes it again;
    // absent for a record made without a probe (the export then probes once itself).
    std::optional<ContainerLayout> container;
    // The content key of the file an import's working video stands for (the file itself, or the one
    // its preview clip was cut from), as the import read it; empty when not known.
    QString contentKey{};
    // The name of the file the user picked, when the record is of its copy in the data folder, which
    // may be named apart from another file of that name kept there; empty when not known.
    QString sourceFileName{};

    // The name the user knows the video by: the picked file's, else the file's own.
    QString displayName() const { return sourceFileName.isEmpty() ? fileName : sourceFileName; }
};

} // namespace norvelin
