/*
 * Turns each kind of media failure into the sentence the user is shown and the text the log keeps.
 * MediaError holds one failure kind in an immutable variant behind a shared pointer. description()
 * picks the wording by the kind held, handing off to per-kind helpers, and logText() differs from
 * it only for a durable write.
 */
#include "media/MediaError.h"

#include "foundation/Localization.h"

#include <cmath>

namespace norvelin {

QString MediaToolProcessError::description() const {
    switch (kind) {
    case Kind::timedOut: {
        // A NaN or infinite seconds value shows as 0, and a finite one is cut toward zero, so 12.9
        // shows as 12.
        const double whole = std::isfinite(seconds) ? std::trunc(seconds) : 0;
        return localizedFormat(QStringLiteral("O %@ demorou demais e foi interrompido após %@ s."),
                               {command, QString::number(qint64(whole))});
    }
    case Kind::invalidPreview:
        return localized(QStringLiteral("A prévia gerada não pode ser reproduzida."));
    }
    // Reached only by a kind value outside the listed cases, which gives an empty string.
    return {};
}

QString description(VideoProcessError error) {
    switch (error) {
    case VideoProcessError::sourceNotAccessible:
        return localized(QStringLiteral("Não foi possível acessar o arquivo selecionado."));
    case VideoProcessError::copyFailed:
        return localized(QStringLiteral("Falha ao copiar o vídeo para o workspace."));
    }
    return {};
}

namespace {

// The tool's own words come last, after a sentence of ours.
QString toolFailureText(const ToolError& error) {
    // Blank or whitespace-only tool output falls back to the exit code, so domain "ffmpeg" with
    // code 1 reads as an error with code 1. Otherwise the trimmed output is quoted.
    if (error.description.trimmed().isEmpty())
        return localizedFormat(QStringLiteral("O %@ terminou com um erro (código %@)."),
                               {error.domain, QString::number(error.code)});
    return localizedFormat(QStringLiteral("O %@ não conseguiu processar o arquivo: %@"),
                           {error.domain, error.description.trimmed()});
}

} // namespace

// A default-constructed error is a cancellation.
MediaError::MediaError() : MediaError(Value(Cancelled{})) {}
// Every typed constructor funnels here, so the value is built once and copies of the error share
// it.
MediaError::MediaError(Value value) : m_value(std::make_shared<const Value>(std::move(value))) {}
MediaError::MediaError(ToolError value) : MediaError(Value(std::move(value))) {}
MediaError::MediaError(LaunchError value) : MediaError(Value(std::move(value))) {}
MediaError::MediaError(MediaToolProcessError value) : MediaError(Value(std::move(value))) {}
MediaError::MediaError(VideoProcessError value) : MediaError(Value(value)) {}
MediaError::MediaError(MediaFileError value) : MediaError(Value(std::move(value))) {}
MediaError::MediaError(DurableWriteError value) : MediaError(Value(std::move(value))) {}
MediaError::MediaError(Cancelled value) : MediaError(Value(value)) {}

QString MediaError::description() const {
    return std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            // Cancelled is the only alternative left for the final else branch.
            if constexpr (std::is_same_v<T, ToolError>) return toolFailureText(value);
            else if constexpr (std::is_same_v<T, LaunchError>) return value.description;
            else if constexpr (std::is_same_v<T, MediaToolProcessError>) return value.description();
            else if constexpr (std::is_same_v<T, VideoProcessError>) return norvelin::description(value);
            else if constexpr (std::is_same_v<T, MediaFileError>) return value.description;
            else if constexpr (std::is_same_v<T, DurableWriteError>) return value.userText();
            else return QStringLiteral("Cancelled");
        },
        *m_value);
}

QString MediaError::logText() const {
    // A durable write gives the log its detailed description, while the user sees its userText().
    if (const auto* write = as<DurableWriteError>()) return write->description();
    return description();
}

} // namespace norvelin
