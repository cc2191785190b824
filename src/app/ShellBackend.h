#pragma once
#include <QObject>
#include <QString>

#include <QHash>

#include <expected>
#include <functional>
#include <optional>

class QWidget;

namespace norvelin {

// The places of the window that the workflows above the shell fill.
enum class ShellPlace { importScreen, preview, audioPage, subtitlesPage, templatesPanel };

// Makes a new widget for a place of the window; the shell parents and owns it.
using PlaceFactory = std::function<QWidget*(QWidget* parent)>;

// What the shell needs of the editing session and of the import, transcription and export workflows.
// One instance lives as long as the window (NorvelinApp owns it), so a rebuilt root view keeps reaching
// the jobs it started. A workflow that is not part of this build answers "not available" and its actions
// stay disabled. Each feature registers the places it fills (registerPlace) when the entry installs it.
class ShellBackend : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::expected<QString, QString>)>; // written path, or the error's text

    using QObject::QObject;

    // Session.
    virtual bool hasOpenVideo() const = 0;
    // A transcription, export or encoding job holds the session.
    virtual bool isSessionBusy() const = 0;
    virtual bool isTranscribing() const = 0;
    virtual void closeCurrentVideo() = 0;
    // The project's display name when a project record can be made now.
    virtual std::optional<QString> projectDisplayName() const = 0;
    virtual std::expected<void, QString> writeProjectFile(const QString& path) = 0;
    virtual void writeProjectBundle(const QString& path, Completion done) = 0;
    virtual std::expected<qint64, QString> storageSize() const = 0;
    // Empties the data folder and forgets every saved session (the open video closes).
    virtual std::expected<void, QString> clearStorage() = 0;

    // Workflows.
    virtual bool isImporting() const { return false; }
    virtual bool isBackgroundWorking() const { return false; }
    virtual bool hasCompleteVideo() const { return false; }
    virtual QString backgroundJobLabel() const { return {}; }
    virtual std::optional<double> backgroundProgress() const { return std::nullopt; }
    virtual bool isExporting() const { return false; }
    virtual double exportProgress() const { return 0; }
    virtual QString exportLabel() const { return {}; }

    virtual bool supportsVideoImport() const { return false; }
    virtual bool supportsVideoExport() const { return false; }
    // Shows the video picker and imports the chosen file.
    virtual void importVideo(QWidget* /*parent*/) {}
    virtual void cancelImport() {}
    // Asks where to write and exports; done gets the written path, an error, or nothing when cancelled.
    virtual void exportVideo(QWidget* /*parent*/, std::function<void(std::optional<std::expected<QString, QString>>)> done) {
        done(std::nullopt);
    }
    // Whether this build has the workflow that fills a place.
    virtual bool providesPlace(ShellPlace place) const { return m_places.contains(place); }
    // A new widget for a place, or nullptr when its workflow is not part of this build.
    virtual QWidget* createPlace(ShellPlace place, QWidget* parent) {
        const auto factory = m_places.constFind(place);
        return factory == m_places.cend() ? nullptr : (*factory)(parent);
    }
    // A feature fills a place; a later registration for the same place replaces the earlier one.
    void registerPlace(ShellPlace place, PlaceFactory factory) { m_places.insert(place, std::move(factory)); }

signals:
    // The open video, the busy state or a workflow's state changed.
    void changed();
    // The preview's cancel control was pressed during an import.
    void cancelImportRequested();

private:
    QHash<ShellPlace, PlaceFactory> m_places;
};

} // namespace norvelin
