#pragma once
#include "model/CaptionAppearance.h"
#include "model/SubtitleDocument.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace norvelin {

// Where a subtitle group came from.
struct SubtitleGroupOrigin {
    enum class Kind { embedded, embeddedCopy, transcription, translation, manual };
    Kind kind = Kind::manual;
    int streamIndex = 0;     // embedded: streamIndex; embeddedCopy: sourceStreamIndex; transcription: audioStreamIndex
    QString languageCode;    // transcription, translation
    QUuid sourceGroupId;     // translation

    static SubtitleGroupOrigin embedded(int streamIndex) { return {Kind::embedded, streamIndex, {}, {}}; }
    static SubtitleGroupOrigin embeddedCopy(int sourceStreamIndex) { return {Kind::embeddedCopy, sourceStreamIndex, {}, {}}; }
    static SubtitleGroupOrigin transcription(int audioStreamIndex, const QString& languageCode) {
        return {Kind::transcription, audioStreamIndex, languageCode, {}};
    }
    static SubtitleGroupOrigin translation(const QUuid& sourceGroupId, const QString& languageCode) {
        return {Kind::translation, 0, languageCode, sourceGroupId};
    }
    static SubtitleGroupOrigin manual() { return {}; }

    // Same case and equal associated values (fields a case does not use are ignored).
    bool operator==(const SubtitleGroupOrigin& other) const;
    QJsonObject toJson() const;
    static JsonResult<SubtitleGroupOrigin> fromJson(const QJsonValue& value);
};

// A named, identified subtitle document with its language and default caption look.
struct SubtitleGroup {
    using Origin = SubtitleGroupOrigin;

    QUuid id;
    QString name;
    std::optional<QString> languageCode;
    Origin origin;
    SubtitleDocument document;
    CaptionAppearance defaultStyle = CaptionAppearance::defaultAppearance();

    bool operator==(const SubtitleGroup&) const = default;
    QJsonObject toJson() const;
    // A missing or null "defaultStyle" reads as the default look; the look is always sanitised.
    static JsonResult<SubtitleGroup> fromJson(const QJsonValue& value);
};

// The label of an embedded subtitle stream in the source list: "Title — Language (SRT)".
// The suffix names the stream's own format, so an SRT and an ASS stream of one language differ.
QString embeddedStreamDisplayName(const std::optional<QString>& title, const std::optional<QString>& language,
                                  SubtitleCodec codec = SubtitleCodec::ass);
// The name of a new transcription group: "Transcrição — Faixa N (Language)".
QString transcriptionGroupName(qint64 audioStreamIndex, const QString& languageCode);
// The name and title of a new translation group: "Tradução (Language)".
QString translationGroupName(const QString& languageCode);

} // namespace norvelin
