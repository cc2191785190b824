/*
 * Turns a translation error into two strings: a fixed "TranslationError.<kind>" name for logs and
 * a localized sentence for the user. Only the unsupportedLanguages and engineFailed sentences
 * carry `detail`.
 */
#include "features/translation/TranslationService.h"

#include "foundation/Localization.h"

namespace norvelin {

QString TranslationError::typeName() const {
    switch (kind) {
    case Kind::cancelled: return QStringLiteral("TranslationError.cancelled");
    case Kind::unavailable: return QStringLiteral("TranslationError.unavailable");
    case Kind::unsupportedLanguages: return QStringLiteral("TranslationError.unsupportedLanguages");
    case Kind::undetectedSourceLanguage: return QStringLiteral("TranslationError.undetectedSourceLanguage");
    case Kind::engineFailed: return QStringLiteral("TranslationError.engineFailed");
    case Kind::timedOut: return QStringLiteral("TranslationError.timedOut");
    case Kind::malformedOutput: return QStringLiteral("TranslationError.malformedOutput");
    }
    // Reached only by a `kind` outside the listed enumerators. The bare type name is still usable
    // in a log.
    return QStringLiteral("TranslationError");
}

QString TranslationError::description() const {
    switch (kind) {
    case Kind::cancelled: return localized(QStringLiteral("Tradução cancelada."));
    case Kind::unavailable:
        return localized(QStringLiteral("A tradução usa o Apertium, que não está instalado. Instale os pacotes "
                                        "apertium, apertium-eng-spa, apertium-es-pt e apertium-fr-es."));
    case Kind::unsupportedLanguages:
        // `detail` is substituted for %@, so the sentence lists whatever language text the session
        // put there.
        return localizedFormat(QStringLiteral("Não há tradução instalada para estes idiomas (%@)."), {detail});
    case Kind::undetectedSourceLanguage:
        return localized(QStringLiteral("Não foi possível identificar o idioma das legendas de origem."));
    case Kind::engineFailed: return localizedFormat(QStringLiteral("O Apertium falhou ao traduzir: %@"), {detail});
    case Kind::timedOut: return localized(QStringLiteral("A tradução demorou demais e foi interrompida."));
    case Kind::malformedOutput:
        return localized(QStringLiteral("O Apertium devolveu um texto que não pôde ser lido."));
    }
    // An unlisted kind gives an empty description, and fail() would then show a toast with no
    // message.
    return {};
}

} // namespace norvelin
