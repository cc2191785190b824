/*
 * Decodes ffprobe's JSON report into FFProbeResult and turns a result back into JSON. decodeProbe
 * parses the document, passes each entry of "streams" through decodeStream, then reads the
 * "format" object. The first failure anywhere ends the whole decode with a message, which decode
 * wraps as a MediaFileError. Some keys are strict: absent or null gives none, but a wrong JSON
 * type fails. The other keys are read leniently, so an odd value just gives none.
 * parseStrictDouble and parseStrictInteger turn text fields into numbers, taking only text that is
 * wholly one number.
 */
#include "media/FFProbeResult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace norvelin {

namespace {

using Fail = std::unexpected<QString>;

// The nested result lets callers tell a missing key (success holding none) from a malformed one
// (failure naming the key).
std::expected<std::optional<QString>, QString> optionalString(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::optional<QString>{};
    if (!v.isString()) return Fail(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return std::optional<QString>{v.toString()};
}

// JSON numbers arrive as doubles, so only whole values within int range pass: 3.0 gives 3, while
// 3.5 or 1e10 fail.
std::expected<std::optional<int>, QString> optionalInt(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::optional<int>{};
    const double d = v.toDouble();
    if (!v.isDouble() || std::trunc(d) != d || d < INT_MIN || d > INT_MAX)
        return Fail(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
    return std::optional<int>{int(d)};
}

// Any non-string value, including an absent key, gives none and never a failure.
std::optional<QString> lenientString(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

// The first side-data entry with a numeric "rotation" wins. Otherwise the legacy "rotate" tag
// counts clockwise and is negated, so "90" becomes -90.
std::optional<double> rotationOf(const QJsonObject& stream) {
    for (const QJsonValue& entry : stream.value(QLatin1String("side_data_list")).toArray()) {
        const QJsonValue r = entry.toObject().value(QLatin1String("rotation"));
        if (r.isDouble()) return r.toDouble();
    }
    const QJsonValue legacy = stream.value(QLatin1String("tags")).toObject().value(QLatin1String("rotate"));
    if (legacy.isString())
        if (const auto clockwise = parseStrictDouble(legacy.toString())) return -*clockwise;
    return std::nullopt;
}

// "HH:MM:SS.fraction", as Matroska's statistics tags write a duration.
std::optional<double> clockSeconds(const QString& text) {
    // Needs exactly three parts with whole hours and minutes: "01:02:03.5" gives 3600 + 120 + 3.5
    // = 3723.5, and any negative or non-numeric part gives none.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3) return std::nullopt;
    const auto hours = parseStrictInteger(parts[0]), minutes = parseStrictInteger(parts[1]);
    const auto seconds = parseStrictDouble(parts[2]);
    if (!hours || !minutes || !seconds || *hours < 0 || *minutes < 0 || *seconds < 0) return std::nullopt;
    return double(*hours) * 3600 + double(*minutes) * 60 + *seconds;
}

std::optional<double> endOf(const QJsonObject& stream) {
    // The Matroska DURATION tag wins over start_time plus duration. Start "0.5" with duration "10"
    // gives 10.5, and if either fails to parse the end is none.
    if (const auto tagged = lenientString(stream.value(QLatin1String("tags")).toObject(), "DURATION").and_then(clockSeconds))
        return tagged;
    const auto start = lenientString(stream, "start_time").and_then(parseStrictDouble);
    const auto duration = lenientString(stream, "duration").and_then(parseStrictDouble);
    if (start && duration) return *start + *duration;
    return std::nullopt;
}

// A missing or non-numeric flag gives none; any nonzero number counts as true.
std::optional<bool> attachedPictureOf(const QJsonObject& stream) {
    const QJsonValue flag = stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("attached_pic"));
    if (!flag.isDouble()) return std::nullopt;
    return flag.toDouble() != 0;
}

// Each strict field is checked twice: a failed expected means a wrong type, and an empty optional
// means the key is absent, which is allowed except for index and codec_type.
std::expected<FFProbeStream, QString> decodeStream(const QJsonValue& value) {
    if (!value.isObject()) return Fail(QStringLiteral("stream is not an object"));
    const QJsonObject o = value.toObject();
    FFProbeStream s;
    auto index = optionalInt(o, "index");
    if (!index) return Fail(index.error());
    if (!*index) return Fail(QStringLiteral("stream without \"index\""));
    s.index = **index;
    auto type = optionalString(o, "codec_type");
    if (!type) return Fail(type.error());
    if (!*type) return Fail(QStringLiteral("stream without \"codec_type\""));
    s.codecType = **type;
    auto name = optionalString(o, "codec_name");
    if (!name) return Fail(name.error());
    s.codecName = *name;
    auto width = optionalInt(o, "width");
    if (!width) return Fail(width.error());
    s.width = *width;
    auto height = optionalInt(o, "height");
    if (!height) return Fail(height.error());
    s.height = *height;
    const QJsonValue tags = o.value(QLatin1String("tags"));
    // A present tags object always yields a tags value, even when it holds neither language nor
    // title.
    if (!tags.isUndefined() && !tags.isNull()) {
        if (!tags.isObject()) return Fail(QStringLiteral("\"tags\" is not an object"));
        FFProbeTags t;
        auto language = optionalString(tags.toObject(), "language");
        if (!language) return Fail(language.error());
        auto title = optionalString(tags.toObject(), "title");
        if (!title) return Fail(title.error());
        t.language = *language;
        t.title = *title;
        s.tags = t;
    }
    // From here every field is lenient, so an unexpected type never fails the stream.
    s.pixelFormat = lenientString(o, "pix_fmt");
    s.rotation = rotationOf(o);
    s.sampleAspectRatio = lenientString(o, "sample_aspect_ratio");
    s.colorSpace = lenientString(o, "color_space");
    s.colorPrimaries = lenientString(o, "color_primaries");
    s.colorTransfer = lenientString(o, "color_transfer");
    s.colorRange = lenientString(o, "color_range");
    s.endSeconds = endOf(o);
    s.attachedPicture = attachedPictureOf(o);
    return s;
}

// There is no partial result: one malformed stream, or a missing "format" object, fails the whole
// probe.
std::expected<FFProbeResult, QString> decodeProbe(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) return Fail(parseError.errorString());
    if (!doc.isObject()) return Fail(QStringLiteral("the probe output is not an object"));
    const QJsonObject root = doc.object();
    FFProbeResult result;
    const QJsonValue streams = root.value(QLatin1String("streams"));
    if (!streams.isArray()) return Fail(QStringLiteral("the probe output has no \"streams\" list"));
    for (const QJsonValue& v : streams.toArray()) {
        auto s = decodeStream(v);
        if (!s) return Fail(s.error());
        result.streams.push_back(std::move(*s));
    }
    const QJsonValue format = root.value(QLatin1String("format"));
    if (!format.isObject()) return Fail(QStringLiteral("the probe output has no \"format\" object"));
    const QJsonObject f = format.toObject();
    // filename, duration and size must be strings when present, so a size written as a JSON number
    // fails the decode.
    for (auto [key, field] : {std::pair{"filename", &result.format.filename},
                              std::pair{"duration", &result.format.duration}, std::pair{"size", &result.format.size}}) {
        auto value = optionalString(f, key);
        if (!value) return Fail(value.error());
        *field = *value;
    }
    result.format.formatName = lenientString(f, "format_name");
    return result;
}

} // namespace

// Maps any angle to the nearest quarter turn in 0 to 3. fmod keeps the sign, so -90 gives -1 turn,
// stays -1 after % 4, and +4 makes it 3. An angle of 450 gives 1, and none or a non-finite angle
// gives 0.
int FFProbeStream::quarterTurns() const {
    if (!rotation || !std::isfinite(*rotation)) return 0;
    const long turns = std::lround(std::fmod(*rotation, 360.0) / 90.0) % 4;
    return int(turns < 0 ? turns + 4 : turns);
}

MediaResult<FFProbeResult> FFProbeResult::decode(const QByteArray& json) {
    auto decoded = decodeProbe(json);
    if (!decoded) return std::unexpected(MediaError(MediaFileError{decoded.error()}));
    return std::move(*decoded);
}

// Only present optionals are written, and rotation, aspect ratio, colours and end time are not
// written at all, so decoding this JSON yields none for them.
QJsonObject FFProbeResult::toJson() const {
    QJsonArray list;
    for (const FFProbeStream& s : streams) {
        QJsonObject o{{"index", s.index}, {"codec_type", s.codecType}};
        if (s.codecName) o.insert("codec_name", *s.codecName);
        if (s.width) o.insert("width", *s.width);
        if (s.height) o.insert("height", *s.height);
        if (s.pixelFormat) o.insert("pix_fmt", *s.pixelFormat);
        // The flag is written as 1 or 0, the numeric form attachedPictureOf reads back.
        if (s.attachedPicture) o.insert("disposition", QJsonObject{{"attached_pic", *s.attachedPicture ? 1 : 0}});
        if (s.tags) {
            QJsonObject t;
            if (s.tags->language) t.insert("language", *s.tags->language);
            if (s.tags->title) t.insert("title", *s.tags->title);
            o.insert("tags", t);
        }
        list.append(o);
    }
    QJsonObject f;
    if (format.filename) f.insert("filename", *format.filename);
    if (format.duration) f.insert("duration", *format.duration);
    if (format.size) f.insert("size", *format.size);
    if (format.formatName) f.insert("format_name", *format.formatName);
    return QJsonObject{{"streams", list}, {"format", f}};
}

// The pointer points into streams and is valid only while that vector is unchanged; it is nullptr
// when no stream has the type.
const FFProbeStream* FFProbeResult::firstStream(const QString& codecType) const {
    for (const FFProbeStream& s : streams)
        if (s.codecType == codecType) return &s;
    return nullptr;
}

// A single video or audio stream without an end makes the whole answer none. With no such streams,
// end stays empty. A video ending at 10.0 and audio at 10.2 give 10.2.
std::optional<double> FFProbeResult::soundAndPictureEnd() const {
    std::optional<double> end;
    for (const FFProbeStream& s : streams) {
        if (s.codecType != QLatin1String("video") && s.codecType != QLatin1String("audio")) continue;
        if (!s.endSeconds) return std::nullopt;
        end = std::max(end.value_or(0.0), *s.endSeconds);
    }
    return end;
}

// from_chars must consume the entire UTF-8 text: "1.5" parses, while "", " 1.5", "1.5s" and "+1.5"
// give none, as does a value out of double's range.
std::optional<double> parseStrictDouble(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) return std::nullopt;
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Base 10 only: "-5" parses, while "5.0", "+5" or a value beyond qint64 give none.
std::optional<qint64> parseStrictInteger(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) return std::nullopt;
    qint64 value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

} // namespace norvelin
