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
    // Another video picked over the open one says so at once, while its clip is cut, not only once its
    // copy runs: until then the window shows the video before.
    in.isWorking = m_backend.hasOpenVideo() && (m_backend.isImporting() || m_backend.isBackgroundWorking());
    in.label = m_backend.backgroundJobLabel();
    if (in.label.isEmpty()) in.label = localized(QStringLiteral("Carregando vídeo completo..."));
    in.progress = m_backend.backgroundProgress();
    return in;
}

} // namespace norvelin
