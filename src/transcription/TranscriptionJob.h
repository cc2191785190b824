#pragma once
#include "model/SubtitleGroup.h"
#include "transcription/TranscriptionError.h"

#include <QObject>

#include <stop_token>

namespace norvelin {

// One transcription run as the GUI thread sees it. Its signals are the run's events, emitted in the
// GUI thread in this order: started, extractingAudio, transcribing (when the extraction succeeded),
// then exactly one of finished or failed. detectingLanguage exists for the panel's own detection and
// is never emitted by the pipeline.
class TranscriptionJob : public QObject {
    Q_OBJECT

public:
    explicit TranscriptionJob(QObject* parent = nullptr) : QObject(parent) {}

    // Asks the run to stop: the extraction's ffmpeg is ended, recognition stops at its next check, and
    // the run ends with failed(cancelled). Safe from any thread.
    void cancel() { m_stop.request_stop(); }
    std::stop_token stopToken() const { return m_stop.get_token(); }
    // Shared with the run, which stops also when the job is destroyed.
    std::stop_source stopSource() const { return m_stop; }

signals:
    void started();
    void extractingAudio();
    void detectingLanguage();
    void transcribing();
    void finished(const norvelin::SubtitleGroup& group);
    void failed(const norvelin::TranscriptionError& error);

private:
    std::stop_source m_stop;
};

} // namespace norvelin
