#pragma once
#include <QObject>

namespace norvelin {

class Updater;

// Mirrors the updater's two automatic-update settings for the About page.
class AboutState : public QObject {
    Q_OBJECT
public:
    explicit AboutState(Updater& updater, QObject* parent = nullptr);

    Updater& updater() const { return m_updater; }

    bool automaticallyCheckUpdates() const { return m_automaticallyCheckUpdates; }
    // Turning checks off also turns automatic downloads off.
    void setAutomaticallyCheckUpdates(bool value);
    bool automaticallyDownloadsUpdates() const { return m_automaticallyDownloadsUpdates; }
    void setAutomaticallyDownloadsUpdates(bool value);

signals:
    void changed();

private:
    Updater& m_updater;
    bool m_automaticallyCheckUpdates = false;
    bool m_automaticallyDownloadsUpdates = false;
};

} // namespace norvelin
