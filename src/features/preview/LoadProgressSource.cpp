#include "features/preview/LoadProgressSource.h"

#include "app/ShellBackend.h"
#include "foundation/Localization.h"

namespace norvelin {

ShellLoadProgressSource::ShellLoadProgressSource(ShellBackend& backend, QObject* parent)
    : LoadProgressSource(parent), m_backend(backend) {
    connect(&backend, &ShellBackend::changed, this, &LoadProgressSource::changed);
}

LoadProgressInputs ShellLoadProgressSource::inputs() const {
    LoadProgressInputs in;
    in.isWorking = m_backend.hasOpenVideo() && m_backend.isBackgroundWorking();
    in.label = localized(QStringLiteral("Carregando vídeo completo..."));
    return in;
}

} // namespace norvelin
