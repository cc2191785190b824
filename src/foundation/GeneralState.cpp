/*
 * Maps each language and appearance preference to the fixed text it is stored as and back, gives
 * its localized title, and keeps the process-wide GeneralState. GeneralState reads the three
 * settings from QSettings when it is built or reloaded, and each setter writes the new value
 * before emitting its own signal and then changed(). Stored text that is missing or not recognised
 * becomes the default instead of an error.
 */
#include "foundation/GeneralState.h"

#include "foundation/Localization.h"

#include <QSettings>

namespace norvelin {

// This text is what the settings store keeps, so changing a string here makes values already
// stored unreadable; they then fall back to system.
QString rawValue(AppLanguagePreference value) {
    switch (value) {
    case AppLanguagePreference::system: return QStringLiteral("system");
    case AppLanguagePreference::ptBR: return QStringLiteral("pt-BR");
    case AppLanguagePreference::en: return QStringLiteral("en");
    }
    // Reached only for a value outside the enumerators, for example one made by a cast; it is
    // stored as the default.
    return QStringLiteral("system");
}

QString rawValue(AppAppearancePreference value) {
    switch (value) {
    case AppAppearancePreference::system: return QStringLiteral("system");
    case AppAppearancePreference::light: return QStringLiteral("light");
    case AppAppearancePreference::dark: return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}

QList<AppLanguagePreference> allAppLanguagePreferences() {
    return {AppLanguagePreference::system, AppLanguagePreference::ptBR, AppLanguagePreference::en};
}

QList<AppAppearancePreference> allAppAppearancePreferences() {
    return {AppAppearancePreference::system, AppAppearancePreference::light, AppAppearancePreference::dark};
}

// Parsing tries every case's rawValue in turn, so "pt-BR" parses but "pt_br" or "PT-BR" gives
// nullopt.
std::optional<AppLanguagePreference> appLanguagePreferenceFromRaw(const QString& text) {
    for (auto v : allAppLanguagePreferences())
        if (rawValue(v) == text) return v;
    return std::nullopt;
}

std::optional<AppAppearancePreference> appAppearancePreferenceFromRaw(const QString& text) {
    for (auto v : allAppAppearancePreferences())
        if (rawValue(v) == text) return v;
    return std::nullopt;
}

QString localizedTitle(AppLanguagePreference value) {
    switch (value) {
    case AppLanguagePreference::system: return localized(QStringLiteral("general.app_language.system"));
    case AppLanguagePreference::ptBR: return localized(QStringLiteral("general.app_language.pt_br"));
    case AppLanguagePreference::en: return localized(QStringLiteral("general.app_language.en"));
    }
    return {};
}

QString localizedTitle(AppAppearancePreference value) {
    switch (value) {
    case AppAppearancePreference::system: return localized(QStringLiteral("general.appearance.system"));
    case AppAppearancePreference::light: return localized(QStringLiteral("general.appearance.light"));
    case AppAppearancePreference::dark: return localized(QStringLiteral("general.appearance.dark"));
    }
    return {};
}

GeneralState& GeneralState::shared() {
    // Allocated and never deleted, so the object stays valid for any caller during process
    // shutdown.
    static GeneralState* state = new GeneralState; // kept for the life of the process
    return *state;
}

GeneralState::GeneralState() { reload(); }

namespace {
// QSettings' INI files keep every value as text; a value set in this process keeps its type.
std::optional<QString> storedText(const QSettings& settings, const QString& key) {
    const QVariant stored = settings.value(key);
    // A value of any other type, such as a number set in this process, counts as absent and gives
    // the default.
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    return stored.toString();
}
} // namespace

void GeneralState::reload() {
    const QSettings settings;
    // Any stored text is taken as it is, even an unknown code; only a missing or non-text value
    // becomes "auto".
    m_selectedDefaultLanguage = storedText(settings, kSelectedDefaultLanguageKey).value_or(QStringLiteral("auto"));
    // Unknown text, such as "fr", falls back to system, the same as an absent key.
    m_appLanguage = appLanguagePreferenceFromRaw(storedText(settings, kAppLanguageKey).value_or(QString()))
                        .value_or(AppLanguagePreference::system);
    m_appAppearance = appAppearancePreferenceFromRaw(storedText(settings, kAppAppearanceKey).value_or(QString()))
                          .value_or(AppAppearancePreference::system);
}

void GeneralState::setSelectedDefaultLanguage(const QString& value) {
    m_selectedDefaultLanguage = value;
    // The write happens before the signals, so a slot that reads QSettings or calls reload already
    // sees the new value.
    QSettings().setValue(kSelectedDefaultLanguageKey, value);
    emit selectedDefaultLanguageChanged();
    // The specific signal fires first and changed() last, for each setter.
    emit changed();
}

void GeneralState::setAppLanguage(AppLanguagePreference value) {
    m_appLanguage = value;
    QSettings().setValue(kAppLanguageKey, rawValue(value));
    emit appLanguageChanged();
    emit changed();
}

void GeneralState::setAppAppearance(AppAppearancePreference value) {
    m_appAppearance = value;
    QSettings().setValue(kAppAppearanceKey, rawValue(value));
    emit appAppearanceChanged();
    emit changed();
}

} // namespace norvelin
