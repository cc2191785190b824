#pragma once
#include "app/Dialogs.h"
#include "features/import/ImportRun.h"

#include <QList>
#include <QStringList>
#include <QPointer>
#include <QUrl>

#include <deque>
#include <memory>

namespace norvelin::test {

// An import the test drives by hand.
class FakeImportRun : public ImportRun {
public:
    QString path;
    bool accessAlreadyHeld = false;
    bool cancelled = false;
    void cancel() override { cancelled = true; }
};

// Hands out fake runs and keeps a handle on each.
struct FakePipeline {
    QList<QPointer<FakeImportRun>> runs;
    ImportPipeline pipeline() {
        return [this](const QString& path, bool access) -> std::unique_ptr<ImportRun> {
            auto run = std::make_unique<FakeImportRun>();
            run->path = path;
            run->accessAlreadyHeld = access;
            runs << run.get();
            return run;
        };
    }
    FakeImportRun* last() const { return runs.isEmpty() ? nullptr : runs.last().data(); }
};

// A video record for a path (the file need not exist).
inline VideoMetadata videoAt(const QString& path, qint64 size = 1000) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(path);
    video.fileName = path.section(QLatin1Char('/'), -1);
    video.fileType = video.fileName.section(QLatin1Char('.'), -1).toLower();
    video.fileSize = size;
    return video;
}

// Open and save answers queued by the test; alerts answered from their own queue.
class QueuedDialogs : public Dialogs {
public:
    QStringList openAnswers; // an empty answer: the chooser was closed
    std::deque<int> alertAnswers;
    QList<OpenDialogRequest> openRequests;
    QList<AlertRequest> alerts;

    std::optional<QString> chooseSaveFile(QWidget*, const SaveDialogRequest&) override { return std::nullopt; }
    std::optional<QString> chooseOpenFile(QWidget*, const OpenDialogRequest& request) override {
        openRequests << request;
        const QString answer = openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
        if (answer.isEmpty()) return std::nullopt;
        return answer;
    }
    int alert(QWidget*, const AlertRequest& request) override {
        alerts << request;
        if (alertAnswers.empty()) return -1;
        const int answer = alertAnswers.front();
        alertAnswers.pop_front();
        return answer;
    }
};

} // namespace norvelin::test
