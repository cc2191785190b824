#pragma once
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace norvelin {

enum class AppLanguagePreference; // foundation/GeneralState.h

// Every visible text passes through here, keyed by its Portuguese wording (or a dotted key).
// The language is the one chosen in GeneralState, read on every call.
QString localized(const QString& key, const std::optional<QLocale>& locale = std::nullopt);

// printf-like formats with "%@" (text) and "%lld"/"%ld"/"%d" (integers), "%%", and positional forms
// such as "%2$@" so a translation may reorder its arguments. Numbers follow the formatting locale.
// A translation whose placeholders do not match the arguments never crashes: a placeholder without
// an argument stays as written, a value of another kind is written as text, extra arguments are unused.
QString localizedFormat(const QString& key, const QVariantList& arguments,
                        const std::optional<QLocale>& locale = std::nullopt);

// A localisation folder holding compiled tables (*.qm), or the main bundle (empty path), which
// picks its folder from the system's preferred languages when a text is looked up.
struct LocalizationBundle {
    QString path;
    bool isMain() const { return path.isEmpty(); }
    bool operator==(const LocalizationBundle&) const = default;
};

// Where the compiled tables live: one folder per language identifier (":/i18n/en", ":/i18n/pt-BR").
QString defaultLocalizationRoot();

// The locale of the language the interface shows for a setting. For "Sistema" that is the system's
// locale when the app has texts in its language, else the language the texts fall back to (Portuguese
// under LANG=C or de_DE): Qt's own texts, numbers and dates follow it, never the system behind it.
QLocale interfaceLocale(AppLanguagePreference preference, const QLocale& system = QLocale::system(),
                        const QString& root = defaultLocalizationRoot());

// The folder names tried for a language identifier, in order, repeats kept.
QStringList localizationCandidates(const QString& identifier);

// The first candidate folder that exists under root, or the main bundle.
LocalizationBundle localizationBundle(const QString& identifier, const QString& root = defaultLocalizationRoot());

// The key's text in a bundle's tables, or the key itself when no table has it.
QString localizedString(const QString& key, const LocalizationBundle& bundle,
                        const QString& root = defaultLocalizationRoot());

// Fills a printf-like format with the arguments under a locale (the substituter behind localizedFormat).
QString formatLocalized(const QString& format, const QVariantList& arguments, const QLocale& locale);

// Qt's own texts (file dialogs, message box buttons) in the language of the locale, from Qt's
// translations folder; replaces the one installed before. False when Qt has no table for it.
bool installQtTranslation(const QLocale& locale);

} // namespace norvelin
