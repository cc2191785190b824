/*
 * Maps each WhisperError to the Portuguese source text shown in the transcription panel, passing
 * every message through localized() before it is returned.
 */
#include "transcription/WhisperError.h"

#include "foundation/Localization.h"

namespace norvelin {

QString description(WhisperError error) {
    switch (error) {
    case WhisperError::modelNotFound:
        return localized(QStringLiteral("O modelo de reconhecimento de fala (ggml-small.bin) não foi encontrado ou "
                                        "está danificado. Coloque-o em resources/models ao lado do aplicativo ou "
                                        "indique o arquivo na variável NORVELIN_WHISPER_MODEL."));
    case WhisperError::noDataResult:
        return localized(QStringLiteral("O reconhecimento de fala falhou para este áudio."));
    case WhisperError::languageDetectionFailed:
        return localized(QStringLiteral("Não foi possível detectar o idioma do áudio."));
    case WhisperError::cancelled:
        return localized(QStringLiteral("Transcrição cancelada."));
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer, and
    // yields an empty string.
    return {};
}

} // namespace norvelin
