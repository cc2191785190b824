#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvelin {

// One installed translation direction, from its mode name ("eng-spa", "es-pt_BR").
struct ApertiumMode {
    QString name;
    QString source;  // two-letter code where the model knows it ("eng" -> "en"), else as written
    QString target;
    QString variant; // "BR" in "es-pt_BR"; empty for the plain direction
};

// None for names that are not a plain pair (such as "eco-es-fr").
std::optional<ApertiumMode> parseApertiumMode(const QString& name);

// The ways through the installed modes: a direct mode where one exists, otherwise two steps through
// Spanish. Portuguese is written as Brazilian Portuguese where a mode offers it.
class ApertiumRoutes {
public:
    static inline const QString kPivot = QStringLiteral("es");

    ApertiumRoutes() = default;
    explicit ApertiumRoutes(const QStringList& modeNames);

    bool isEmpty() const { return m_modes.isEmpty(); }
    QStringList modeNames() const;
    // The modes to run in order, or none. The same language twice has no route.
    std::optional<QStringList> route(const QString& from, const QString& to) const;
    std::optional<QString> directMode(const QString& from, const QString& to) const;

private:
    QList<ApertiumMode> m_modes;
};

} // namespace norvelin
