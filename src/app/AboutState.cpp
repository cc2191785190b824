/*
 * Keeps a copy of the updater's two automatic-update settings, read once at construction, and
 * writes each change both to that copy and to the updater, emitting changed so views refresh.
 */
#include "app/AboutState.h"

#include "app/Updater.h"

namespace norvelin {

AboutState::AboutState(Updater& updater, QObject* parent) : QObject(parent), m_updater(updater) {
    // The updater is started from start-up; starting it here again does nothing.
    m_updater.start();
    m_automaticallyCheckUpdates = m_updater.automaticallyChecksForUpdates();
    m_automaticallyDownloadsUpdates = m_updater.automaticallyDownloadsUpdates();
}

void AboutState::setAutomaticallyCheckUpdates(bool value) {
    m_automaticallyCheckUpdates = value;
    emit changed();
    m_updater.setAutomaticallyChecksForUpdates(value);
    // Calling the download setter only for false keeps downloads off whenever checks are off; that
    // setter emits changed a second time.
    if (!value) setAutomaticallyDownloadsUpdates(false);
}

void AboutState::setAutomaticallyDownloadsUpdates(bool value) {
    m_automaticallyDownloadsUpdates = value;
    emit changed();
    m_updater.setAutomaticallyDownloadsUpdates(value);
}

} // namespace norvelin
