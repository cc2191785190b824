#pragma once
#include "model/VideoMetadata.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace norvelin {

// One running import as the import service sees it: the media layer's import job behind a seam
// that tests drive by hand. Signals arrive in the GUI thread; none follows cancel().
class ImportRun : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void cancel() = 0;

signals:
    void analyzing();
    void creatingPreview();
    void workingVideoReady(const norvelin::VideoMetadata& video);
    void backgroundProgress(double fraction);
    void finished(const norvelin::VideoMetadata& video);
    // The error's readable description.
    void failed(const QString& description);
};

// Starts the import of a file.
using ImportPipeline = std::function<std::unique_ptr<ImportRun>(const QString& path, bool accessAlreadyHeld)>;

// The media layer's import pipeline.
ImportPipeline mediaImportPipeline();

} // namespace norvelin
