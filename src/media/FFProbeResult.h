#pragma once
#include "media/MediaError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>
#include <vector>

namespace norvelin {

struct FFProbeTags {
    std::optional<QString> language;
    std::optional<QString> title;
};

struct FFProbeStream {
    int index = 0;
    QString codecType;                 // "codec_type"
    std::optional<QString> codecName;  // "codec_name"
    std::optional<int> width;
    std::optional<int> height;
    std::optional<FFProbeTags> tags;
    // Read leniently (a wrong type gives none, never a failure): what the playability
    // predicate and the displayed size need.
    std::optional<QString> pixelFormat; // "pix_fmt"
    // Degrees the picture is turned counter-clockwise to be shown, as the display matrix's side data says
    // (the legacy "rotate" tag counts clockwise, and is read turned round).
    std::optional<double> rotation;
    std::optional<QString> sampleAspectRatio; // "sample_aspect_ratio", "64:45"
    std::optional<QString> colorSpace;        // "color_space": the YUV matrix
    std::optional<QString> colorPrimaries;    // "color_primaries"
    std::optional<QString> colorTransfer;     // "color_transfer"
    std::optional<QString> colorRange;        // "color_range": "tv" (limited) or "pc" (full)
    // Where the stream's last packet ends, in seconds: Matroska's "DURATION" tag, or "start_time" +
    // "duration" (which ffprobe guesses from the file's length for a Matroska stream of a single picture).
    // Subtitles may run on past the video, so the file's duration is not the video's.
    std::optional<double> endSeconds;
    // "disposition"."attached_pic": cover art rather than pictures to play (unknown when the probe says not).
    std::optional<bool> attachedPicture;

    // The quarter turns counter-clockwise the picture is shown with (0 to 3): a phone's upright video is
    // stored sideways with one.
    int quarterTurns() const;
};

struct FFProbeFormat {
    std::optional<QString> filename;
    std::optional<QString> duration; // decimal seconds as text
    std::optional<QString> size;     // bytes as decimal text
    std::optional<QString> formatName; // "format_name", read leniently
};

struct FFProbeResult {
    std::vector<FFProbeStream> streams;
    FFProbeFormat format;

    // Strict decoding: a missing required key or a listed key of the wrong JSON type fails.
    static MediaResult<FFProbeResult> decode(const QByteArray& json);
    QJsonObject toJson() const;

    const FFProbeStream* firstStream(const QString& codecType) const;
    // Where the last of the sound and picture streams ends; unknown when one of them does not say (or
    // there is none). Only subtitles may run on past it.
    std::optional<double> soundAndPictureEnd() const;
};

// A decimal number whose whole text is the number; anything else gives none.
std::optional<double> parseStrictDouble(const QString& text);
std::optional<qint64> parseStrictInteger(const QString& text);

} // namespace norvelin
