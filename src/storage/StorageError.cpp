/*
 * Turns each storage failure into text: one sentence for the user, and one for the log. Each error
 * type's description picks a localized template by its kind and fills it with its own fields.
 * StorageError::description dispatches over the variant and asks a refused write for its user
 * text. logText asks that same write for its description instead, so only that one alternative
 * reads differently in the log.
 */
#include "storage/StorageError.h"

#include "foundation/Localization.h"

#include <QLocale>

#include <algorithm>

namespace norvelin {

QString FileError::description() const {
    // With no path the bare message is shown, so the template never shows an empty quoted file
    // name.
    if (path.isEmpty()) return message;
    return localizedFormat(QStringLiteral("Não foi possível acessar o arquivo “%@”: %@"), {path, message});
}

QString DecodingError::description() const {
    return localizedFormat(QStringLiteral("O arquivo está corrompido ou em um formato desconhecido: %@"), {message});
}

QString ProjectSessionStoreError::description() const {
    return localizedFormat(QStringLiteral("Os projetos salvos foram gravados por uma versão mais nova do app (versão %lld)."),
                           {version});
}

QString NorvelinProjectFileError::description() const {
    switch (kind) {
    case Kind::unsupportedVersion:
        return localizedFormat(QStringLiteral("Este projeto foi criado por uma versão mais nova do app (versão %lld)."),
                               {version});
    case Kind::invalidKind: return localized(QStringLiteral("Este arquivo não é um projeto do Norvelin."));
    }
    // Reached only if kind holds a value outside the enum; the result is then an empty text.
    return {};
}

QString description(ProjectExportError error) {
    switch (error) {
    case ProjectExportError::noActiveProject: return localized(QStringLiteral("Nenhum projeto aberto para exportar."));
    }
    // As above: an out-of-range value yields an empty text.
    return {};
}

QString NorvelinProjectBundleError::description() const {
    switch (kind) {
    case Kind::zipFailed:
        // An empty library text gets the shorter sentence rather than a trailing colon with
        // nothing after it.
        if (text.isEmpty()) return localized(QStringLiteral("O pacote do projeto não pôde ser processado."));
        return localizedFormat(QStringLiteral("O pacote do projeto não pôde ser processado: %@"), {text});
    case Kind::missingProjectJSON: return localized(QStringLiteral("O pacote não contém um projeto."));
    case Kind::missingMedia: return localized(QStringLiteral("O pacote não contém o vídeo do projeto."));
    case Kind::notEnoughSpace: {
        // A default-constructed QLocale follows the application's default locale, so both byte
        // counts are formatted in the user's units and separators.
        const QLocale locale;
        return localizedFormat(
            QStringLiteral("Não há espaço livre suficiente para abrir o projeto: são necessários %@ e há %@ livres."),
            {locale.formattedDataSize(needed), locale.formattedDataSize(std::max<qint64>(available, 0))});
    }
    }
    return {};
}

QString StorageError::description() const {
    return std::visit(
        [](const auto& e) {
            // DurableWriteError is the only alternative asked for userText; every other
            // alternative answers with its description.
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, DurableWriteError>) return e.userText();
            else return e.description();
        },
        value);
}

QString StorageError::logText() const {
    // For a refused write the log gets the description, which carries the file and the system's
    // words, not the user text; every other kind logs exactly what the user sees.
    if (const auto* write = as<DurableWriteError>()) return write->description();
    return description();
}

} // namespace norvelin
