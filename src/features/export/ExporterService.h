#pragma once
#include "app/Dialogs.h"
#include "features/export/ExportEvent.h"
#include "features/export/ExportSavePanel.h"
#include "features/export/ExporterState.h"
#include "model/SubtitleGroup.h"
#include "model/VideoMetadata.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace norvelin {

class ExportJob;
class ExportMuxing;
struct ExportSubtitleStream;

// The media side of an export as it is when nothing is swapped in (see ExportMuxing.h).
ExportMuxing& standardExportMuxing();

// The session store's side of an export: the busy state and the export progress that tell the rest
// of the interface an export runs (GlobalAppStateExportStatus).
class ExportSessionStatus {
public:
    virtual ~ExportSessionStatus() = default;
    // Busy with the export, export progress 0.
    virtual void beginExport() = 0;
    virtual void setExportProgress(double fraction) = 0;
    // Not busy with the export any more, no export progress.
    virtual void endExport() = 0;
};

// Turns the open video and its subtitle groups into a new video file: asks where to save, writes one
// styled subtitle file per exported group, collects the fonts they use and muxes everything into a copy
// of the video, driving the export state and the session store's busy state while it works.
// GUI thread only; it holds no state between exports.
class ExporterService : public QObject {
    Q_OBJECT
public:
    using FontFileLookup = std::function<std::optional<QString>(const QString& family)>;
    using Completion = std::function<void(const ExportEvent&)>;

    ExporterService(ExportSessionStatus& session, ExportSavePanel& panel, Dialogs& dialogs,
                    ExporterState& state = ExporterState::shared(), ExportMuxing& mux = standardExportMuxing(),
                    FontFileLookup fontFile = {}, QObject* parent = nullptr);

    // Runs the whole export; `done` gets cancelled, finished or failed, once, after the export state
    // has been reset. A playback copy whose original is out of reach is exported only once the user
    // has chosen it over bringing the original back.
    void performExport(const VideoMetadata& video, const QList<SubtitleGroup>& groups, QWidget* parent,
                       Completion done);

    // The font files to attach for these family names; a name without a file adds nothing and one
    // file is listed once.
    QStringList fontAttachmentPaths(const QSet<QString>& names) const;

    // The groups that become new streams: not embedded, with at least one event, in list order.
    static QList<SubtitleGroup> exportedGroups(const QList<SubtitleGroup>& groups);
    // "<file name without .<type>>-<app>.<mkv, or the video's own type without groups>".
    static QString proposedFileName(const VideoMetadata& video, bool hasGroups);
    // An SRT file holds one subtitle: with more exported groups than that the export is refused, naming them.
    static std::optional<QString> subRipRefusal(const QString& outputPath, const QList<SubtitleGroup>& exported);
    static ExportSaveRequest saveRequest(const VideoMetadata& video, bool hasGroups);
    // Asks whether to export the playback copy (button 0) or cancel to bring the original back.
    static AlertRequest unreachableOriginalQuestion(const VideoMetadata& video, const QString& original);
    // Every group's stored family, then each event's resolved family.
    static QSet<QString> fontFamilies(const QList<SubtitleGroup>& groups);
    // The fraction of a progress report: none for a text that is not wholly a number or a duration
    // that is not above zero; otherwise microseconds over the duration, kept within 0 and 1.
    static std::optional<double> progressFraction(const QString& outTimeMs, double durationSeconds);

private:
    struct Run;
    void start(const std::shared_ptr<Run>& run);
    void mux(const std::shared_ptr<Run>& run, const QList<ExportSubtitleStream>& streams);
    void finish(const std::shared_ptr<Run>& run, const ExportEvent& event);
    void reset();

    ExportSessionStatus& m_session;
    ExportSavePanel& m_panel;
    Dialogs& m_dialogs;
    ExporterState& m_state;
    ExportMuxing& m_mux;
    FontFileLookup m_fontFile;
};

} // namespace norvelin
