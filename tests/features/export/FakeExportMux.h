#pragma once
#include "app/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace norvelin {
class ExportMuxing;
enum class MissingOriginal;
}

namespace norvelin::test {

// A scripted media side of an export: subtitle files are recorded (or fail at a chosen group) and
// the mux reports only what the test tells it to.
class FakeExportMux {
public:
    FakeExportMux();
    ~FakeExportMux();
    ExportMuxing& muxing();

    // The group at this position (0-based) fails to write with this description.
    void failWritingAt(int index, const QString& description);

    void progress(const QString& outTimeMs);
    void finish(const std::optional<QString>& resource);
    void fail(const std::optional<QString>& message);

    QStringList writtenGroups() const; // group names, in the order written
    int muxCalls() const;
    QString outputPath() const;
    QStringList streamTitles() const; // of the last mux
    QStringList fonts() const;        // of the last mux
    // The original the video's playback copy was made from, as out of reach; none: in reach.
    void setUnreachableOriginal(const std::optional<QString>& original);
    MissingOriginal missingOriginal() const; // of the last mux

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Alerts answered as the test says (none: closed without a button); every one is recorded.
struct ScriptedAlerts final : Dialogs {
    int answer = -1;
    QList<AlertRequest> alerts;
    std::optional<QString> chooseSaveFile(QWidget*, const SaveDialogRequest&) override { return std::nullopt; }
    std::optional<QString> chooseOpenFile(QWidget*, const OpenDialogRequest&) override { return std::nullopt; }
    int alert(QWidget*, const AlertRequest& request) override {
        alerts << request;
        return answer;
    }
};

} // namespace norvelin::test
