/*
 * Parses installed mode names into source, target and variant, and answers which modes a language
 * pair must run. `route` uses a direct mode when one exists, else two modes through the Spanish
 * pivot. For Portuguese, direct lookups prefer the Brazilian variant, then a plain mode, then the
 * first other variant.
 */
#include "features/translation/ApertiumRoutes.h"

#include "model/VideoLanguage.h"

#include <QRegularExpression>

namespace norvelin {

namespace {

// A code the model does not know is kept as written, only lower-cased.
QString twoLetterCode(const QString& code) { return normalizedLanguageCode(code).value_or(code.toLower()); }

QString preferredVariant(const QString& target) {
    return target == QLatin1String("pt") ? QStringLiteral("BR") : QString();
}

} // namespace

std::optional<ApertiumMode> parseApertiumMode(const QString& name) {
    // Anchored: two or three lowercase letters on each side plus an optional `_variant`. "eng-spa"
    // matches; "eco-es-fr" does not.
    static const QRegularExpression pattern(QStringLiteral("^([a-z]{2,3})-([a-z]{2,3})(?:_([A-Za-z]+))?$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch()) return std::nullopt;
    return ApertiumMode{name, twoLetterCode(match.captured(1)), twoLetterCode(match.captured(2)), match.captured(3)};
}

ApertiumRoutes::ApertiumRoutes(const QStringList& modeNames) {
    for (const QString& name : modeNames)
        if (auto mode = parseApertiumMode(name)) m_modes.append(*mode);
}

QStringList ApertiumRoutes::modeNames() const {
    QStringList names;
    for (const ApertiumMode& mode : m_modes) names.append(mode.name);
    return names;
}

std::optional<QString> ApertiumRoutes::directMode(const QString& from, const QString& to) const {
    const QString wanted = preferredVariant(to);
    std::optional<QString> plain;
    std::optional<QString> other;
    for (const ApertiumMode& mode : m_modes) {
        if (mode.source != from || mode.target != to) continue;
        if (mode.variant == wanted) return mode.name;
        // `value_or` keeps the first plain mode and the first other variant seen, so the earlier
        // entry in list order wins among equals.
        if (mode.variant.isEmpty()) plain = plain.value_or(mode.name);
        else other = other.value_or(mode.name);
    }
    // Example: target "pt" with "es-pt" and "es-pt_BR" installed returns "es-pt_BR" inside the
    // loop. For other targets the wanted variant is empty, so the first plain mode is returned at
    // once.
    return plain ? plain : other;
}

std::optional<QStringList> ApertiumRoutes::route(const QString& from, const QString& to) const {
    if (from == to) return std::nullopt;
    if (auto direct = directMode(from, to)) return QStringList{*direct};
    // With no direct mode, a pair that already involves Spanish cannot be routed through Spanish.
    if (from == kPivot || to == kPivot) return std::nullopt;
    const auto first = directMode(from, kPivot);
    const auto second = directMode(kPivot, to);
    if (!first || !second) return std::nullopt;
    return QStringList{*first, *second};
}

} // namespace norvelin
