/*
 * Encodes and decodes the subtitle model as JSON: metadata, styles, tags, runs, text, events and
 * whole documents. Decoders read keys in a fixed order through assign, so the first failing key
 * ends the read, and its error carries the key path built by the json helpers. Tags and runs use
 * the single-case enumeration shape, with kTagCases tying tag kinds to their case names by
 * position. Event times are stored as whole milliseconds, so sub-millisecond parts do not survive
 * a round trip.
 */
#include "model/SubtitleDocument.h"

#include "model/SubtitleError.h"

#include <cmath>

namespace norvelin {
namespace {

// Moves a successful result into target and reports nothing, or returns the error and leaves
// target untouched; callers chain it behind `if (!e)` so only the first error is kept.
template <class T>
std::optional<JsonError> assign(T& target, JsonResult<T>&& result) {
    if (!result) return result.error();
    target = std::move(*result);
    return std::nullopt;
}

// Both tag directions use this array by position: toJson indexes it with int(kind), and fromJson
// turns a found position back into Kind(index).
const char* const kTagCases[] = {"karaoke", "bold", "italic", "alignment", "unknown"};

} // namespace

QString description(SubtitleError error) {
    switch (error) {
    case SubtitleError::invalidData: return QStringLiteral("invalidData");
    case SubtitleError::invalidFormat: return QStringLiteral("invalidFormat");
    case SubtitleError::serializerError: return QStringLiteral("serializerError");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

QString toString(SubtitleCodec codec) {
    switch (codec) {
    case SubtitleCodec::ass: return QStringLiteral("ass");
    case SubtitleCodec::srt: return QStringLiteral("srt");
    case SubtitleCodec::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

std::optional<SubtitleCodec> subtitleCodecFromString(const QString& text) {
    // Reverse of toString: the first codec whose name equals the text wins, and any other text,
    // including a differently cased name, gives nothing.
    for (SubtitleCodec c : kAllSubtitleCodecs)
        if (toString(c) == text) return c;
    return std::nullopt;
}

JsonResult<SubtitleCodec> subtitleCodecFromJson(const QJsonValue& value) {
    auto text = json::toString(value);
    if (!text) return std::unexpected(text.error());
    auto codec = subtitleCodecFromString(*text);
    // A string that names no codec is dataCorrupted rather than a type mismatch; the caller's
    // required adds "format" to its path.
    if (!codec)
        return std::unexpected(
            json::corrupted(QStringLiteral("Cannot initialize SubtitleCodec from invalid String value %1").arg(*text)));
    return *codec;
}

// Metadata

QJsonObject SubtitleMetadata::toJson() const {
    QJsonObject map;
    // The values key is written even when the map is empty, and fromJson requires it; title is
    // written only when set.
    for (auto it = values.cbegin(); it != values.cend(); ++it) map.insert(it.key(), it.value());
    QJsonObject o{{QStringLiteral("values"), map}};
    if (title) o.insert(QStringLiteral("title"), *title);
    return o;
}

JsonResult<SubtitleMetadata> SubtitleMetadata::fromJson(const QJsonValue& value) {
    auto object = json::toObject(value);
    if (!object) return std::unexpected(object.error());
    SubtitleMetadata m;
    if (auto e = assign(m.title, json::optional(*object, QStringLiteral("title"), &json::toString))) return std::unexpected(*e);
    auto map = json::required(*object, QStringLiteral("values"), &json::toObject);
    if (!map) return std::unexpected(map.error());
    for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
        if (!it->isString())
            return std::unexpected(json::typeMismatch(QStringLiteral("String")).at(it.key()).at(QStringLiteral("values")));
        m.values.insert(it.key(), it->toString());
    }
    return m;
}

// Style

QJsonObject SubtitleStyle::toJson() const {
    // Optional fields are left out when absent, and fromJson reads a missing key back as absent.
    QJsonObject o{{QStringLiteral("id"), json::uuidString(id)}, {QStringLiteral("name"), name}};
    if (fontName) o.insert(QStringLiteral("fontName"), *fontName);
    // A non-finite size would be written as null; leaving it out reads back the same: absent.
    if (fontSize && std::isfinite(*fontSize)) o.insert(QStringLiteral("fontSize"), *fontSize);
    if (alignment) o.insert(QStringLiteral("alignment"), *alignment);
    return o;
}

JsonResult<SubtitleStyle> SubtitleStyle::fromJson(const QJsonValue& value) {
    auto object = json::toObject(value);
    if (!object) return std::unexpected(object.error());
    const QJsonObject& o = *object;
    SubtitleStyle s;
    std::optional<JsonError> e;
    // The id is required here, unlike for events, and a malformed id fails the whole style.
    if (!e) e = assign(s.id, json::required(o, QStringLiteral("id"), &json::toUuid));
    if (!e) e = assign(s.name, json::required(o, QStringLiteral("name"), &json::toString));
    if (!e) e = assign(s.fontName, json::optional(o, QStringLiteral("fontName"), &json::toString));
    if (!e) e = assign(s.fontSize, json::optional(o, QStringLiteral("fontSize"), &json::toDouble));
    // Alignment must be an exact integer: 2.5 fails through toInt64 with dataCorrupted.
    if (!e) e = assign(s.alignment, json::optional(o, QStringLiteral("alignment"), &json::toInt64));
    if (e) return std::unexpected(*e);
    return s;
}

// Tags and runs

QJsonObject SubtitleTag::toJson() const {
    // The payload's variant alternative must match the kind, since std::get throws
    // std::bad_variant_access otherwise, for example for a bold tag holding a qint64.
    const QString name = QString::fromLatin1(kTagCases[int(kind)]);
    switch (kind) {
    case Kind::karaoke:
    case Kind::alignment: return json::enumValue(name, std::get<qint64>(payload));
    case Kind::bold:
    case Kind::italic: return json::enumValue(name, std::get<bool>(payload));
    case Kind::unknown: return json::enumValue(name, std::get<QString>(payload));
    }
    return {};
}

JsonResult<SubtitleTag> SubtitleTag::fromJson(const QJsonValue& value) {
    // Keys other than these five are ignored, and exactly one of them must be present.
    auto which = json::enumCase(value, {"karaoke", "bold", "italic", "alignment", "unknown"});
    if (!which) return std::unexpected(which.error());
    auto payload = json::enumPayload(value.toObject(), *which);
    if (!payload) return std::unexpected(payload.error());
    // Payload errors gain "_0" and then the case name, so a bold tag with a string payload fails
    // at "bold._0".
    const auto fail = [&](const JsonError& e) { return std::unexpected(e.at(QStringLiteral("_0")).at(*which)); };
    int index = 0;
    while (QLatin1String(kTagCases[index]) != *which) ++index;
    SubtitleTag tag;
    tag.kind = Kind(index);
    switch (tag.kind) {
    case Kind::karaoke:
    case Kind::alignment: {
        auto n = json::toInt64(*payload);
        if (!n) return fail(n.error());
        // emplace selects the qint64 alternative, which is the one toJson reads for these two
        // kinds.
        tag.payload.emplace<qint64>(*n);
        return tag;
    }
    case Kind::bold:
    case Kind::italic: {
        auto b = json::toBool(*payload);
        if (!b) return fail(b.error());
        tag.payload.emplace<bool>(*b);
        return tag;
    }
    case Kind::unknown: {
        auto s = json::toString(*payload);
        if (!s) return fail(s.error());
        tag.payload.emplace<QString>(*s);
        return tag;
    }
    }
    // Reached only when Kind(index) matches none of the cases above.
    return std::unexpected(json::corrupted(QStringLiteral("Unknown tag")));
}

QJsonObject SubtitleRun::toJson() const {
    // A run that is not text is treated as a tag, so tagValue is read only after textValue gives
    // null.
    if (const QString* t = textValue()) return json::enumValue(QStringLiteral("text"), *t);
    return json::enumValue(QStringLiteral("tag"), tagValue()->toJson());
}

JsonResult<SubtitleRun> SubtitleRun::fromJson(const QJsonValue& value) {
    auto which = json::enumCase(value, {"text", "tag"});
    if (!which) return std::unexpected(which.error());
    auto payload = json::enumPayload(value.toObject(), *which);
    if (!payload) return std::unexpected(payload.error());
    if (*which == QLatin1String("text")) {
        auto s = json::toString(*payload);
        if (!s) return std::unexpected(s.error().at(QStringLiteral("_0")).at(*which));
        return SubtitleRun::text(*s);
    }
    auto tag = SubtitleTag::fromJson(*payload);
    // Tag errors gain "_0" and "tag", so a bad bold payload inside a run reads "tag._0.bold._0".
    if (!tag) return std::unexpected(tag.error().at(QStringLiteral("_0")).at(*which));
    return SubtitleRun::tag(*tag);
}

// Text

QString SubtitleText::plainText() const {
    // Only text runs contribute and tags are skipped, so the runs text "Hi ", tag bold, text
    // "there" give "Hi there".
    QString out;
    for (const SubtitleRun& run : runs)
        if (const QString* t = run.textValue()) out += *t;
    return out;
}

QJsonObject SubtitleText::toJson() const {
    QJsonArray array;
    for (const SubtitleRun& run : runs) array.append(run.toJson());
    return QJsonObject{{QStringLiteral("runs"), array}};
}

JsonResult<SubtitleText> SubtitleText::fromJson(const QJsonValue& value) {
    auto object = json::toObject(value);
    if (!object) return std::unexpected(object.error());
    // runs is required, and arrayOf adds the failing index, so a bad third run reports "runs.Index
    // 2" ahead of its own path.
    auto runs = json::required(*object, QStringLiteral("runs"),
                               [](const QJsonValue& v) { return json::arrayOf(v, &SubtitleRun::fromJson); });
    if (!runs) return std::unexpected(runs.error());
    return SubtitleText{*runs};
}

// Event

SubtitleEvent::SubtitleEvent(std::optional<QUuid> id_, Duration start_, Duration end_,
                             std::optional<QString> sourceStyleName_,
                             SharedOptional<CaptionAppearanceOverride> appearanceOverride_, SubtitleText text_)
    : id(id_ ? *id_ : freshIdentity()), start(start_), end(end_), sourceStyleName(std::move(sourceStyleName_)),
      appearanceOverride(std::move(appearanceOverride_)), text(std::move(text_)) {}

SubtitleEvent SubtitleEvent::duplicated() const {
    SubtitleEvent copy = *this;
    // The copy keeps everything else, including a shared reference to the same look override until
    // one of the two changes it.
    copy.id = freshIdentity();
    return copy;
}

QJsonObject SubtitleEvent::toJson() const {
    // Times are written as whole milliseconds, truncated toward zero and saturated: 1.2345 s is
    // stored as 1234 and reads back as 1.234 s.
    QJsonObject o{
        {QStringLiteral("id"), json::uuidString(id)},
        {QStringLiteral("startMilliseconds"), start.toMillisecondsSaturating()},
        {QStringLiteral("endMilliseconds"), end.toMillisecondsSaturating()},
        {QStringLiteral("text"), text.toJson()},
    };
    if (sourceStyleName) o.insert(QStringLiteral("sourceStyleName"), *sourceStyleName);
    // Only optional fields that are present are written; an override that is all-inherit is still
    // written, as {}.
    if (appearanceOverride) o.insert(QStringLiteral("appearanceOverride"), appearanceOverride->toJson());
    return o;
}

JsonResult<SubtitleEvent> SubtitleEvent::fromJson(const QJsonValue& value) {
    auto object = json::toObject(value);
    if (!object) return std::unexpected(object.error());
    const QJsonObject& o = *object;
    SubtitleEvent ev;
    std::optional<QUuid> id;
    qint64 startMs = 0, endMs = 0;
    std::optional<QString> legacyStyle;
    std::optional<JsonError> e;
    // A missing or null id is allowed here; a fresh identity is drawn once every key has been read
    // successfully.
    if (!e) e = assign(id, json::optional(o, QStringLiteral("id"), &json::toUuid));
    if (!e) e = assign(startMs, json::required(o, QStringLiteral("startMilliseconds"), &json::toInt64));
    if (!e) e = assign(endMs, json::required(o, QStringLiteral("endMilliseconds"), &json::toInt64));
    if (!e) e = assign(ev.sourceStyleName, json::optional(o, QStringLiteral("sourceStyleName"), &json::toString));
    // The key "style" is a fallback, read only when sourceStyleName is missing or null; when both
    // exist, "style" is ignored.
    if (!e && !ev.sourceStyleName) e = assign(ev.sourceStyleName, json::optional(o, QStringLiteral("style"), &json::toString));
    std::optional<CaptionAppearanceOverride> override;
    // The override is read as a plain optional and put into the shared holder only when present,
    // so an absent override stays empty.
    if (!e) e = assign(override, json::optional(o, QStringLiteral("appearanceOverride"), &CaptionAppearanceOverride::fromJson));
    if (override) ev.appearanceOverride = std::move(*override);
    if (!e) e = assign(ev.text, json::required(o, QStringLiteral("text"), &SubtitleText::fromJson));
    if (e) return std::unexpected(*e);
    ev.id = id ? *id : freshIdentity();
    // Milliseconds convert to attoseconds exactly, so the stored values come back unchanged.
    ev.start = Duration::fromMilliseconds(startMs);
    ev.end = Duration::fromMilliseconds(endMs);
    return ev;
}

// Document

QJsonObject SubtitleDocument::toJson() const {
    // Styles and events keep their list order in the arrays.
    QJsonArray styleArray, eventArray;
    for (const SubtitleStyle& s : styles) styleArray.append(s.toJson());
    for (const SubtitleEvent& ev : events) eventArray.append(ev.toJson());
    return QJsonObject{{QStringLiteral("format"), toString(format)},
                       {QStringLiteral("metadata"), metadata.toJson()},
                       {QStringLiteral("styles"), styleArray},
                       {QStringLiteral("events"), eventArray}};
}

JsonResult<SubtitleDocument> SubtitleDocument::fromJson(const QJsonValue& value) {
    auto object = json::toObject(value);
    if (!object) return std::unexpected(object.error());
    const QJsonObject& o = *object;
    SubtitleDocument d;
    std::optional<JsonError> e;
    // The format must be a string that names a codec; otherwise the error sits at "format".
    if (!e) e = assign(d.format, json::required(o, QStringLiteral("format"), &subtitleCodecFromJson));
    if (!e) e = assign(d.metadata, json::required(o, QStringLiteral("metadata"), &SubtitleMetadata::fromJson));
    // Each element goes through SubtitleStyle::fromJson; a bad id in the third style reports
    // "styles.Index 2.id".
    if (!e) e = assign(d.styles, json::required(o, QStringLiteral("styles"), [](const QJsonValue& v) {
                           return json::arrayOf(v, &SubtitleStyle::fromJson);
                       }));
    // Events are decoded one by one, and each draws a fresh identity when its id is absent, so
    // reading the same record twice gives those events different identities.
    if (!e) e = assign(d.events, json::required(o, QStringLiteral("events"), [](const QJsonValue& v) {
                           return json::arrayOf(v, &SubtitleEvent::fromJson);
                       }));
    if (e) return std::unexpected(*e);
    return d;
}

} // namespace norvelin
