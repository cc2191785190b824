/*
 * Maps the supported video languages to and from their two-letter codes and localised names, and
 * normalises language tags from media files through a fixed alias table. It also ranks audio
 * streams by how likely they are to carry speech. normalizedLanguageCode and
 * resolvedTranscriptionLanguage share the alias lookup. bestAudioStreamIndex scores each stream
 * with audioStreamScore and keeps the first highest.
 */
#include "model/VideoLanguage.h"

#include "foundation/Localization.h"

namespace norvelin {

QString code(VideoLanguage language) {
    switch (language) {
    case VideoLanguage::pt: return QStringLiteral("pt");
    case VideoLanguage::en: return QStringLiteral("en");
    case VideoLanguage::es: return QStringLiteral("es");
    case VideoLanguage::fr: return QStringLiteral("fr");
    case VideoLanguage::de: return QStringLiteral("de");
    }
    // Reached only for a value outside the enum; the empty code then matches no language.
    return {};
}

// The lookup key is built from the code, so VideoLanguage::fr looks up "language.fr".
QString localizedName(VideoLanguage language) { return localized(QStringLiteral("language.") + code(language)); }

std::optional<VideoLanguage> videoLanguageFromCode(const QString& text) {
    for (VideoLanguage l : kAllVideoLanguages)
        if (code(l) == text) return l;
    return std::nullopt;
}

const QHash<QString, QString>& languageCodeAliases() {
    // Keys are lower case, so callers lower-case before the lookup; each two-letter code also maps
    // to itself.
    static const QHash<QString, QString> table{
        {QStringLiteral("por"), QStringLiteral("pt")},   {QStringLiteral("pt"), QStringLiteral("pt")},
        {QStringLiteral("pt-br"), QStringLiteral("pt")}, {QStringLiteral("eng"), QStringLiteral("en")},
        {QStringLiteral("en"), QStringLiteral("en")},    {QStringLiteral("en-us"), QStringLiteral("en")},
        {QStringLiteral("spa"), QStringLiteral("es")},   {QStringLiteral("es"), QStringLiteral("es")},
        {QStringLiteral("fra"), QStringLiteral("fr")},   {QStringLiteral("fr"), QStringLiteral("fr")},
        {QStringLiteral("deu"), QStringLiteral("de")},   {QStringLiteral("de"), QStringLiteral("de")},
    };
    return table;
}

std::optional<QString> normalizedLanguageCode(const std::optional<QString>& code) {
    if (!code || code->isEmpty()) return std::nullopt;
    // "POR" becomes "por" and then "pt"; "IT" becomes "it" by the two-character rule; "und" and
    // "pt-PT" give nothing.
    const QString lower = code->toLower();
    if (auto it = languageCodeAliases().constFind(lower); it != languageCodeAliases().constEnd()) return *it;
    if (lower.size() == 2) return lower;
    return std::nullopt;
}

std::optional<QString> AudioStream::normalizedLanguageCode() const { return norvelin::normalizedLanguageCode(language); }

QString resolvedTranscriptionLanguage(const std::optional<AudioStream>& stream, const std::optional<QString>& detected,
                                      const QString& fallback) {
    // A stream tag that normalises to nothing, such as "und", falls through to the detected code.
    if (stream && stream->language && !stream->language->isEmpty())
        if (auto code = normalizedLanguageCode(stream->language)) return *code;
    if (detected && !detected->isEmpty()) {
        const QString lower = detected->toLower();
        if (auto it = languageCodeAliases().constFind(lower); it != languageCodeAliases().constEnd()) return *it;
        if (lower.size() == 2) return lower;
        // Unlike normalizedLanguageCode, an unrecognised detected code is kept as given rather
        // than dropped.
        return *detected;
    }
    return fallback;
}

int audioStreamScore(const AudioStream& stream) {
    // A tagged aac stream titled "Commentary" scores 3+2+1=6; an untagged music track in another
    // codec scores -5.
    int score = (stream.language && !stream.language->isEmpty()) ? 3 : 0;
    if (stream.title) {
        const QString title = stream.title->toLower();
        const auto containsAny = [&](std::initializer_list<const char*> words) {
            for (const char* w : words)
                if (title.contains(QString::fromUtf8(w))) return true;
            return false;
        };
        // Matching is by substring of the lower-cased title, and music words are tried first, so a
        // title with both kinds of word takes only the penalty.
        if (containsAny({"music", "música", "musica", "song", "bgm", "background"}))
            score -= 5;
        else if (containsAny({"commentary", "dialogue", "diálogo", "voz"}))
            score += 2;
    }
    if (stream.codec) {
        const QString codec = stream.codec->toLower();
        if (codec.contains(QLatin1String("aac")) || codec.contains(QLatin1String("mp3"))) score += 1;
    }
    return score;
}

std::optional<int> bestAudioStreamIndex(const QList<AudioStream>& streams) {
    if (streams.isEmpty()) return std::nullopt;
    // A single stream is returned without scoring.
    if (streams.size() == 1) return streams.first().streamIndex;
    int best = streams.first().streamIndex;
    int bestScore = audioStreamScore(streams.first());
    for (qsizetype i = 1; i < streams.size(); ++i) {
        const int score = audioStreamScore(streams[i]);
        // The strict comparison keeps the earliest stream on ties: scores 3, 4, 4 pick the second
        // stream. The result is its streamIndex, not its list position.
        if (score > bestScore) {
            bestScore = score;
            best = streams[i].streamIndex;
        }
    }
    return best;
}

} // namespace norvelin
