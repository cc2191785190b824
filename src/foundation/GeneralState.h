#pragma once
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace norvelin {

enum class AppLanguagePreference { system, ptBR, en };
QString rawValue(AppLanguagePreference value);

enum class AppAppearancePreference { system, light, dark };
QString rawValue(AppAppearancePreference value);

// Every case in offering order; parsing accepts the stored text exactly (case-sensitive).
QList<AppLanguagePreference> allAppLanguagePreferences();
QList<AppAppearancePreference> allAppAppearancePreferences();
std::optional<AppLanguagePreference> appLanguagePreferenceFromRaw(const QString& text);
std::optional<AppAppearancePreference> appAppearancePreferenceFromRaw(const QString& text);
QString localizedTitle(AppLanguagePreference value);
QString localizedTitle(AppAppearancePreference value);

// The general settings, one instance for the process, living in the GUI thread.
// Settings are kept in QSettings under "GeneralState:<word>"; absent or unknown values give the default.
// Every set stores the value, also when it is unchanged, and then notifies.
class GeneralState : public QObject {
    Q_OBJECT
public:
    static GeneralState& shared();

    static inline const QString kSelectedDefaultLanguageKey = QStringLiteral("GeneralState:SelectedDefaultLanguage");
    static inline const QString kAppLanguageKey = QStringLiteral("GeneralState:AppLanguage");
    static inline const QString kAppAppearanceKey = QStringLiteral("GeneralState:AppAppearance");

    // "auto" or a language code; any stored text is kept as it is.
    QString selectedDefaultLanguage() const { return m_selectedDefaultLanguage; }
    void setSelectedDefaultLanguage(const QString& value);

    AppLanguagePreference appLanguage() const { return m_appLanguage; }
    void setAppLanguage(AppLanguagePreference value);

    AppAppearancePreference appAppearance() const { return m_appAppearance; }
    void setAppAppearance(AppAppearancePreference value);

    // Reads the stored values again (a fresh instance's view of the store); used by tests and start-up.
    void reload();

signals:
    void selectedDefaultLanguageChanged();
    void appLanguageChanged();
    void appAppearanceChanged();
    // Any of the three settings was set.
    void changed();

private:
    GeneralState();
    QString m_selectedDefaultLanguage = QStringLiteral("auto");
    AppLanguagePreference m_appLanguage = AppLanguagePreference::system;
    AppAppearancePreference m_appAppearance = AppAppearancePreference::system;
};

} // namespace norvelin
