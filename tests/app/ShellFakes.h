/*
 * Test doubles for the shell's backend, dialogs and file revealer. Each one answers from public
 * fields that the test sets and records what it was asked. FakeBackend returns its flags exactly
 * as set and appends a line to `calls` for each action. Of those actions, only closing the video
 * and a successful storage clear change its own fields and emit changed; after setting fields by
 * hand, the test calls update to emit it. ScriptedDialogs hands out queued answers in order.
 * RecordingRevealer can also append to a shared log, so a test can check the order of events
 * across fakes.
 */
#pragma once
#include "app/Dialogs.h"
#include "app/FileRevealer.h"
#include "app/ShellBackend.h"

#include <QLabel>
#include <QStringList>

#include <deque>

namespace norvelin::test {

// A backend whose session and workflow state the test sets by hand.
class FakeBackend : public ShellBackend {
public:
    // Each flag is read back unchanged by exactly one override; changing a flag emits nothing
    // until update() is called.
    bool video = false, busy = false, transcribing = false, importing = false, background = false, complete = false,
         exporting = false, importSupported = false, exportSupported = false, pagesProvided = false;
    double progress = 0;
    QString label;
    std::optional<QString> displayName;
    // Shared by writeProjectFile and writeProjectBundle, so one field sets the outcome of both
    // kinds of write.
    std::expected<void, QString> writeResult;
    std::expected<void, QString> clearResult;
    qint64 size = 0;
    // Actions in call order; writes carry their path, e.g. "writeProjectBundle /tmp/p".
    QStringList calls;
    // Handed unchanged to exportVideo's completion.
    std::optional<std::expected<QString, QString>> exportOutcome;

    void update() { emit changed(); }

    bool hasOpenVideo() const override { return video; }
    bool isSessionBusy() const override { return busy; }
    bool isTranscribing() const override { return transcribing; }
    void closeCurrentVideo() override {
        calls << "closeCurrentVideo";
        video = false;
        emit changed();
    }
    std::optional<QString> projectDisplayName() const override { return displayName; }
    std::expected<void, QString> writeProjectFile(const QString& path) override {
        calls << "writeProjectFile " + path;
        return writeResult;
    }
    void writeProjectBundle(const QString& path, Completion done) override {
        calls << "writeProjectBundle " + path;
        // The completion runs before writeProjectBundle returns. On success it gets the path it
        // was given; on failure it gets writeResult's error.
        if (writeResult) done(path);
        else done(std::unexpected(writeResult.error()));
    }
    std::expected<qint64, QString> storageSize() const override { return size; }
    std::expected<void, QString> clearStorage() override {
        calls << "clearStorage";
        // A failed clear is still recorded in calls but leaves video, size and listeners
        // untouched.
        if (clearResult) {
            video = false;
            size = 0;
            emit changed();
        }
        return clearResult;
    }
    bool isImporting() const override { return importing; }
    bool isBackgroundWorking() const override { return background; }
    bool hasCompleteVideo() const override { return complete; }
    bool isExporting() const override { return exporting; }
    double exportProgress() const override { return progress; }
    QString exportLabel() const override { return label; }
    bool supportsVideoImport() const override { return importSupported; }
    bool supportsVideoExport() const override { return exportSupported; }
    void importVideo(QWidget*) override { calls << "importVideo"; }
    void cancelImport() override { calls << "cancelImport"; }
    void exportVideo(QWidget*, std::function<void(std::optional<std::expected<QString, QString>>)> done) override {
        calls << "exportVideo";
        // The completion runs synchronously, inside exportVideo.
        done(exportOutcome);
    }
    bool providesPlace(ShellPlace) const override { return pagesProvided; }
    QWidget* createPlace(ShellPlace place, QWidget* parent) override {
        // With pagesProvided false, every place gets nullptr. Otherwise the label is owned by
        // parent and named "place" plus the place's integer, e.g. place 2 gives "place2", so tests
        // can find it.
        if (!pagesProvided) return nullptr;
        auto* widget = new QLabel(QStringLiteral("place %1").arg(int(place)), parent);
        widget->setObjectName(QStringLiteral("place%1").arg(int(place)));
        return widget;
    }
};

// Dialog answers queued by the test; every request is recorded.
class ScriptedDialogs : public Dialogs {
public:
    // Answers are consumed front first, one per request. The request is recorded even when the
    // queue is empty; an empty queue answers nullopt here and -1 for alerts.
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<int> alertAnswers;
    QList<SaveDialogRequest> saveRequests;
    QList<AlertRequest> alerts;

    std::optional<QString> chooseSaveFile(QWidget*, const SaveDialogRequest& request) override {
        saveRequests << request;
        if (fileAnswers.empty()) return std::nullopt;
        auto answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
    // Neither records nor answers: open dialogs always return nullopt.
    std::optional<QString> chooseOpenFile(QWidget*, const OpenDialogRequest&) override { return std::nullopt; }
    int alert(QWidget*, const AlertRequest& request) override {
        alerts << request;
        if (alertAnswers.empty()) return -1;
        const int answer = alertAnswers.front();
        alertAnswers.pop_front();
        return answer;
    }
};

class RecordingRevealer : public FileRevealer {
public:
    // The log is optional and not owned. If one is given, it must outlive the revealer.
    explicit RecordingRevealer(QStringList* log = nullptr) : m_log(log) {}
    void reveal(const QString& path) override {
        revealed << path;
        if (m_log) *m_log << "reveal " + path;
    }
    QStringList revealed;

private:
    QStringList* m_log;
};

} // namespace norvelin::test
