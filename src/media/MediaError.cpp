#include "media/MediaError.h"

#include "foundation/Localization.h"

#include <cmath>

namespace norvelin {

QString MediaToolProcessError::description() const {
    switch (kind) {
    case Kind::timedOut: {
        const double whole = std::isfinite(seconds) ? std::trunc(seconds) : 0;
        return command + QStringLiteral(" timed out after ") + QString::number(qint64(whole)) + QStringLiteral("s");
    }
    case Kind::invalidPreview:
        return QStringLiteral("The generated preview is not playable.");
    }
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

QString MediaError::description() const {
    return std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ToolError>) return value.description;
            else if constexpr (std::is_same_v<T, LaunchError>) return value.description;
            else if constexpr (std::is_same_v<T, MediaToolProcessError>) return value.description();
            else if constexpr (std::is_same_v<T, VideoProcessError>) return norvelin::description(value);
            else if constexpr (std::is_same_v<T, FileError>) return value.description;
            else return QStringLiteral("Cancelled");
        },
        m_value);
}

} // namespace norvelin
