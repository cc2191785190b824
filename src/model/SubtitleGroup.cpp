/*
 * Converts subtitle group origins, groups and caption-source selections to and from JSON, and
 * builds the labels of embedded streams and the names of new transcription and translation groups.
 * Origins and selections are written as an object with a single key naming the case, holding an
 * object of that case's values. The readers pick the case with json::enumCase, open its inner
 * object with json::enumObject, then read that case's fields, attaching the case name to any field
 * error through at(). A group's reader stops at the first bad field and sanitises the default look
 * before returning.
 */
#include "model/SubtitleGroup.h"

#include "foundation/Localization.h"
#include "model/SubtitleGroupSelection.h"
#include "model/VideoLanguage.h"
#include "model/VideoMetadata.h"

#include <QRegularExpression>

namespace norvelin {
namespace {

// Case names indexed by Kind's numeric value, so the order must match the enum: toJson indexes
// this array with int(kind), and fromJson turns a found name's position back into a Kind.
const char* const kOriginCases[] = {"embedded", "embeddedCopy", "transcription", "translation", "manual"};

// A code known as a VideoLanguage gives its localised name; any other code is shown upper-cased,
// so "ja" becomes "JA".
QString languageDisplayName(const QString& languageCode) {
    if (auto language = videoLanguageFromCode(languageCode)) return localizedName(*language);
    return languageCode.toUpper();
}

} // namespace

// Kind is compared first, so embedded(2) equals embedded(2) but not embeddedCopy(2), even though
// both store 2 in streamIndex.
bool SubtitleGroupOrigin::operator==(const SubtitleGroupOrigin& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
    case Kind::embedded:
    case Kind::embeddedCopy: return streamIndex == o.streamIndex;
    case Kind::transcription: return streamIndex == o.streamIndex && languageCode == o.languageCode;
    case Kind::translation: return sourceGroupId == o.sourceGroupId && languageCode == o.languageCode;
    case Kind::manual: return true;
    }
    // Reached only with a kind value outside the enum's cases.
    return false;
}

// Each case writes the shared streamIndex under its own key: embeddedCopy(3) becomes
// {"embeddedCopy": {"sourceStreamIndex": 3}}, and manual becomes {"manual": {}}.
QJsonObject SubtitleGroupOrigin::toJson() const {
    QJsonObject inner;
    switch (kind) {
    case Kind::embedded: inner.insert(QStringLiteral("streamIndex"), streamIndex); break;
    case Kind::embeddedCopy: inner.insert(QStringLiteral("sourceStreamIndex"), streamIndex); break;
    case Kind::transcription:
        inner.insert(QStringLiteral("audioStreamIndex"), streamIndex);
        inner.insert(QStringLiteral("languageCode"), languageCode);
        break;
    case Kind::translation:
        inner.insert(QStringLiteral("sourceGroupId"), json::uuidString(sourceGroupId));
        inner.insert(QStringLiteral("languageCode"), languageCode);
        break;
    case Kind::manual: break;
    }
    return QJsonObject{{QString::fromLatin1(kOriginCases[int(kind)]), inner}};
}

JsonResult<SubtitleGroupOrigin> SubtitleGroupOrigin::fromJson(const QJsonValue& value) {
    // This list must hold the same names as kOriginCases, because the search below maps the found
    // name back to its position there.
    auto which = json::enumCase(value, {"embedded", "embeddedCopy", "transcription", "translation", "manual"});
    if (!which) return std::unexpected(which.error());
    auto inner = json::enumObject(value.toObject(), *which);
    if (!inner) return std::unexpected(inner.error());
    int index = 0;
    while (QLatin1String(kOriginCases[index]) != *which) ++index;
    SubtitleGroupOrigin origin;
    origin.kind = Kind(index);
    // Holds the first field error; later reads are skipped once it is set, so the error returned
    // is the first one met.
    std::optional<JsonError> e;
    const auto readInt = [&](const char* key) {
        auto n = json::required(*inner, QString::fromLatin1(key), &json::toInt);
        if (!n) e = n.error().at(*which);
        else origin.streamIndex = *n;
    };
    const auto readLanguage = [&] {
        auto s = json::required(*inner, QStringLiteral("languageCode"), &json::toString);
        if (!s) e = s.error().at(*which);
        else origin.languageCode = *s;
    };
    switch (origin.kind) {
    case Kind::embedded: readInt("streamIndex"); break;
    case Kind::embeddedCopy: readInt("sourceStreamIndex"); break;
    case Kind::transcription:
        readInt("audioStreamIndex");
        if (!e) readLanguage();
        break;
    // sourceGroupId is read before languageCode; a bad id stops the language read.
    case Kind::translation: {
        auto id = json::required(*inner, QStringLiteral("sourceGroupId"), &json::toUuid);
        if (!id) e = id.error().at(*which);
        else origin.sourceGroupId = *id;
        if (!e) readLanguage();
        break;
    }
    // manual carries no fields, so nothing in its inner object is read.
    case Kind::manual: break;
    }
    if (e) return std::unexpected(*e);
    return origin;
}

QJsonObject SubtitleGroup::toJson() const {
    QJsonObject o{{QStringLiteral("id"), json::uuidString(id)},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("origin"), origin.toJson()},
                  {QStringLiteral("document"), document.toJson()},
                  {QStringLiteral("defaultStyle"), defaultStyle.toJson()}};
    // Written only when present, so a group without a language has no such key, matching the
    // optional read in fromJson.
    if (languageCode) o.insert(QStringLiteral("languageCode"), *languageCode);
    return o;
}

JsonResult<SubtitleGroup> SubtitleGroup::fromJson(const QJsonValue& value) {
    auto object = json::toObject(value);
    if (!object) return std::unexpected(object.error());
    const QJsonObject& o = *object;
    auto id = json::required(o, QStringLiteral("id"), &json::toUuid);
    if (!id) return std::unexpected(id.error());
    auto name = json::required(o, QStringLiteral("name"), &json::toString);
    if (!name) return std::unexpected(name.error());
    auto language = json::optional(o, QStringLiteral("languageCode"), &json::toString);
    if (!language) return std::unexpected(language.error());
    auto origin = json::required(o, QStringLiteral("origin"), &SubtitleGroupOrigin::fromJson);
    if (!origin) return std::unexpected(origin.error());
    auto document = json::required(o, QStringLiteral("document"), &SubtitleDocument::fromJson);
    if (!document) return std::unexpected(document.error());
    auto look = json::optional(o, QStringLiteral("defaultStyle"), &CaptionAppearance::fromJson);
    if (!look) return std::unexpected(look.error());
    const CaptionAppearance& d = CaptionAppearance::defaultAppearance();
    // A missing defaultStyle becomes the default appearance itself; either way the look is
    // sanitised against that default.
    return SubtitleGroup{*id, *name, *language, *origin, std::move(*document), look->value_or(d).sanitized(d)};
}

QJsonObject SubtitleGroupSelection::toJson() const {
    // Any kind other than embedded is written as userGroup with only its id; streamIndex is not
    // stored.
    if (kind == Kind::embedded)
        return QJsonObject{{QStringLiteral("embedded"), QJsonObject{{QStringLiteral("streamIndex"), streamIndex}}}};
    return QJsonObject{{QStringLiteral("userGroup"), QJsonObject{{QStringLiteral("id"), json::uuidString(id)}}}};
}

JsonResult<SubtitleGroupSelection> SubtitleGroupSelection::fromJson(const QJsonValue& value) {
    auto which = json::enumCase(value, {"embedded", "userGroup"});
    if (!which) return std::unexpected(which.error());
    auto inner = json::enumObject(value.toObject(), *which);
    if (!inner) return std::unexpected(inner.error());
    // enumCase accepted only these two names, so anything but "embedded" is "userGroup".
    if (*which == QLatin1String("embedded")) {
        auto n = json::required(*inner, QStringLiteral("streamIndex"), &json::toInt);
        if (!n) return std::unexpected(n.error().at(*which));
        return embedded(*n);
    }
    auto id = json::required(*inner, QStringLiteral("id"), &json::toUuid);
    if (!id) return std::unexpected(id.error().at(*which));
    return userGroup(*id);
}

QString embeddedStreamDisplayName(const std::optional<QString>& title, const std::optional<QString>& language,
                                  SubtitleCodec codec) {
    QString out;
    // An empty title adds nothing, so the label starts straight with the language.
    if (title && !title->isEmpty()) out = *title + QStringLiteral(" — ");
    if (language) {
        // Word capitalisation: first letter of each word upper case, the rest lower case.
        bool inWord = false;
        // inWord is set after each character, so a letter after a hyphen or space starts a new
        // word: "pt-br" becomes "Pt-Br". Marks keep the word going, so a combining accent does not
        // restart capitalisation.
        for (QChar c : *language) {
            out += inWord ? c.toLower() : c.toUpper();
            inWord = c.isLetterOrNumber() || c.isMark();
        }
    } else {
        out += localized(QStringLiteral("Desconhecido"));
    }
    // Every codec but srt, unknown included, gets the " (ASS)" suffix.
    return out + (codec == SubtitleCodec::srt ? QStringLiteral(" (SRT)") : QStringLiteral(" (ASS)"));
}

QString SubtitleStream::displayName() const { return embeddedStreamDisplayName(title, language, codec); }

// The language part goes through languageDisplayName, so a code outside VideoLanguage, such as
// "ja", appears upper-cased as "JA".
QString transcriptionGroupName(qint64 audioStreamIndex, const QString& languageCode) {
    // The C locale: group names carry plain digits, whatever the interface language.
    return formatLocalized(localized(QStringLiteral("Transcrição — Faixa %lld (%@)")),
                           {QVariant::fromValue(audioStreamIndex), languageDisplayName(languageCode)}, QLocale::c());
}

// With the template untranslated, translationGroupName("ja") gives "Tradução (JA)".
QString translationGroupName(const QString& languageCode) {
    return formatLocalized(localized(QStringLiteral("Tradução (%@)")), {languageDisplayName(languageCode)},
                           QLocale::c());
}

} // namespace norvelin
