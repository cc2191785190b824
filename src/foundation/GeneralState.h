#pragma once
#include <QObject>
#include <QString>

namespace norvelin {

enum class AppLanguagePreference { system, ptBR, en };
QString rawValue(AppLanguagePreference value);

// The general settings, one instance for the process, living in the GUI thread.
// Settings are kept in QSettings under "GeneralState:<word>"; absent or unknown values give the default.
class GeneralState : public QObject {
    Q_OBJECT
public:
    static GeneralState& shared();

    AppLanguagePreference appLanguage() const { return m_appLanguage; }
    void setAppLanguage(AppLanguagePreference value);

signals:
    void appLanguageChanged();

private:
    GeneralState();
    AppLanguagePreference m_appLanguage = AppLanguagePreference::system;
};

} // namespace norvelin
