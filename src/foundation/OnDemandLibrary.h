#pragma once
#include <QLibrary>
#include <QString>

namespace norvelin {

// A system library opened when a feature first needs it rather than linked: a linked library is loaded and
// relocated on every start, with everything it brings. Functions are resolved by name into typed pointers;
// the first failure is kept as the reason the library cannot be used.
class OnDemandLibrary {
public:
    OnDemandLibrary(const QString& name, int majorVersion) : m_library(name, majorVersion) {
        if (!m_library.load())
            m_error = QStringLiteral("%1 cannot be loaded: %2").arg(m_library.fileName(), m_library.errorString());
    }

    template <class Function>
    void resolve(Function& function, const char* symbol) {
        function = m_error.isEmpty() ? reinterpret_cast<Function>(m_library.resolve(symbol)) : nullptr;
        if (!function && m_error.isEmpty())
            m_error = QStringLiteral("%1 has no %2").arg(m_library.fileName(), QLatin1String(symbol));
    }

    // Empty while every function asked for was found.
    const QString& error() const { return m_error; }

private:
    QLibrary m_library;
    QString m_error;
};

} // namespace norvelin
