#pragma once
#include "model/CaptionAppearanceOverride.h"
#include "model/Duration.h"
#include "model/Json.h"
#include "model/Identity.h"
#include "model/SharedOptional.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace norvelin {

enum class SubtitleCodec { ass, srt, unknown };
inline constexpr SubtitleCodec kAllSubtitleCodecs[] = {SubtitleCodec::ass, SubtitleCodec::srt, SubtitleCodec::unknown};
QString toString(SubtitleCodec codec);
std::optional<SubtitleCodec> subtitleCodecFromString(const QString& text);
JsonResult<SubtitleCodec> subtitleCodecFromJson(const QJsonValue& value);
inline size_t qHash(SubtitleCodec codec, size_t seed = 0) { return qHash(toString(codec), seed); }

struct SubtitleMetadata {
    std::optional<QString> title;
    QMap<QString, QString> values;

    bool operator==(const SubtitleMetadata&) const = default;
    QJsonObject toJson() const;
    static JsonResult<SubtitleMetadata> fromJson(const QJsonValue& value);
};

struct SubtitleStyle {
    QUuid id;
    QString name;
    std::optional<QString> fontName;
    std::optional<double> fontSize;
    std::optional<qint64> alignment; // carried and stored only

    bool operator==(const SubtitleStyle&) const = default;
    QJsonObject toJson() const;
    static JsonResult<SubtitleStyle> fromJson(const QJsonValue& value);
};

struct SubtitleTag {
    enum class Kind { karaoke, bold, italic, alignment, unknown };
    Kind kind = Kind::unknown;
    std::variant<qint64, bool, QString> payload; // karaoke/alignment: qint64; bold/italic: bool; unknown: QString

    static SubtitleTag karaoke(qint64 v) { return {Kind::karaoke, v}; }
    static SubtitleTag bold(bool v) { return {Kind::bold, v}; }
    static SubtitleTag italic(bool v) { return {Kind::italic, v}; }
    static SubtitleTag alignment(qint64 v) { return {Kind::alignment, v}; }
    static SubtitleTag unknown(const QString& v) { return {Kind::unknown, v}; }

    bool operator==(const SubtitleTag&) const = default;
    QJsonObject toJson() const;
    static JsonResult<SubtitleTag> fromJson(const QJsonValue& value);
};

// One piece of an event's text: plain text or a tag.
struct SubtitleRun {
    std::variant<QString, SubtitleTag> value;

    static SubtitleRun text(const QString& t) { return {t}; }
    static SubtitleRun tag(const SubtitleTag& t) { return {t}; }
    bool isText() const { return value.index() == 0; }
    const QString* textValue() const { return std::get_if<QString>(&value); }
    const SubtitleTag* tagValue() const { return std::get_if<SubtitleTag>(&value); }

    bool operator==(const SubtitleRun&) const = default;
    QJsonObject toJson() const;
    static JsonResult<SubtitleRun> fromJson(const QJsonValue& value);
};

struct SubtitleText {
    QList<SubtitleRun> runs;

    static SubtitleText plain(const QString& text) { return {{SubtitleRun::text(text)}}; }
    // The text runs joined in order; tag runs contribute nothing.
    QString plainText() const;

    bool operator==(const SubtitleText&) const = default;
    QJsonObject toJson() const;
    static JsonResult<SubtitleText> fromJson(const QJsonValue& value);
};

struct SubtitleEvent {
    QUuid id = freshIdentity();
    Duration start;
    Duration end;
    std::optional<QString> sourceStyleName;
    // Absent means no override; reads like std::optional and converts to it.
    SharedOptional<CaptionAppearanceOverride> appearanceOverride;
    SubtitleText text;

    SubtitleEvent() = default;
    // An absent id gives a fresh random one.
    SubtitleEvent(std::optional<QUuid> id, Duration start, Duration end, std::optional<QString> sourceStyleName,
                  SharedOptional<CaptionAppearanceOverride> appearanceOverride, SubtitleText text);

    // A copy under a fresh identity, every other field unchanged.
    SubtitleEvent duplicated() const;

    bool operator==(const SubtitleEvent&) const = default;
    QJsonObject toJson() const;
    // A missing "id" gives a fresh identity; "style" is read when "sourceStyleName" is missing.
    static JsonResult<SubtitleEvent> fromJson(const QJsonValue& value);
};

// Whether events' look overrides change anything, asked event after event: a run of events sharing
// one override (a look given to a long selection at once) has it compared once.
class CustomisedLookCheck {
public:
    bool operator()(const SubtitleEvent& event) {
        const CaptionAppearanceOverride* given = event.appearanceOverride.get();
        if (!given) return false;
        if (given != m_last) {
            m_last = given;
            m_customised = !given->isAllInherit();
        }
        return m_customised;
    }

private:
    const CaptionAppearanceOverride* m_last = nullptr;
    bool m_customised = false;
};

struct SubtitleDocument {
    SubtitleCodec format = SubtitleCodec::unknown;
    SubtitleMetadata metadata;
    QList<SubtitleStyle> styles;
    QList<SubtitleEvent> events;

    bool operator==(const SubtitleDocument&) const = default;
    QJsonObject toJson() const;
    static JsonResult<SubtitleDocument> fromJson(const QJsonValue& value);
};

} // namespace norvelin

// Every member is itself relocatable (Qt containers, QString, QUuid, plain values, std::optional of them),
// so lists of these grow by moving bytes instead of constructing each element anew.
Q_DECLARE_TYPEINFO(norvelin::SubtitleStyle, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(norvelin::SubtitleRun, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(norvelin::SubtitleEvent, Q_RELOCATABLE_TYPE);
