#include "foundation/GeneralState.h"

#include <QSettings>

namespace norvelin {

namespace {
const QString kAppLanguageKey = QStringLiteral("GeneralState:AppLanguage");
}

QString rawValue(AppLanguagePreference value) {
    switch (value) {
    case AppLanguagePreference::system: return QStringLiteral("system");
    case AppLanguagePreference::ptBR: return QStringLiteral("pt-BR");
    case AppLanguagePreference::en: return QStringLiteral("en");
    }
    return QStringLiteral("system");
}

GeneralState& GeneralState::shared() {
    static GeneralState* state = new GeneralState; // kept for the life of the process
    return *state;
}

GeneralState::GeneralState() {
    const QVariant stored = QSettings().value(kAppLanguageKey);
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        for (auto v : {AppLanguagePreference::system, AppLanguagePreference::ptBR, AppLanguagePreference::en})
            if (rawValue(v) == text) m_appLanguage = v;
    }
}

void GeneralState::setAppLanguage(AppLanguagePreference value) {
    m_appLanguage = value;
    QSettings().setValue(kAppLanguageKey, rawValue(value));
    emit appLanguageChanged();
}

} // namespace norvelin
