/*
 * Shared setup for the translation tests. makeTextGroup builds an ASS group of plain-text events,
 * and makeClip builds clip metadata. RecordingSink keeps only error-level log text so tests can
 * count failures. TranslationFixture wires a real state, view model and host to the fake service,
 * and the members must stay in this order: they are built top to bottom and destroyed bottom to
 * top, so each one is built after what it uses and destroyed before it.
 */
#pragma once
#include "FakeTranslationService.h"
#include "features/translation/TranslationHost.h"
#include "features/translation/TranslationViewModel.h"
#include "foundation/Logger.h"
#include "foundation/ToastManager.h"
#include "media/GroupFileWriter.h"
#include "state/GlobalAppState.h"
#include "support/PatientWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <syslog.h>

namespace norvelin::test {

class RecordingSink : public LogSink {
public:
    // Accepting every priority means all messages reach write, which then keeps only the LOG_ERR
    // ones.
    bool accepts(int) const override { return true; }
    void write(int priority, const QString& text) override {
        if (priority == LOG_ERR) errors.append(text);
    }
    QStringList errors;
};

inline SubtitleGroup makeTextGroup(const QStringList& texts, std::optional<QString> languageCode = QStringLiteral("en"),
                                   const QString& name = QStringLiteral("Transcrição")) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = name;
    group.languageCode = std::move(languageCode);
    // A group without a code still gets a transcription origin, with an empty string as its
    // language.
    group.origin = SubtitleGroupOrigin::transcription(0, group.languageCode.value_or(QString()));
    group.document.format = SubtitleCodec::ass;
    // Event i spans i*1000 to i*1000+900 ms, so the third text (i = 2) runs from 2000 to 2900 ms,
    // leaving a 100 ms gap before the next one.
    for (qsizetype i = 0; i < texts.size(); ++i)
        group.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(i * 1000),
                                                   Duration::fromMilliseconds(i * 1000 + 900), QStringLiteral("Default"),
                                                   std::nullopt, SubtitleText::plain(texts.at(i))));
    return group;
}

inline VideoMetadata makeClip(const QString& path) {
    VideoMetadata video;
    video.url = QUrl::fromLocalFile(path);
    video.fileName = QFileInfo(path).fileName();
    video.fileType = QFileInfo(path).suffix().toLower();
    video.fileSize = 1000;
    return video;
}

// A private store with an open video, a fake service, toasts that stay, and a logger that records.
class TranslationFixture : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test before it runs if the temporary directory could not be made.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        state->setImportedVideo(video);
    }
    // A test that stopped early leaves no scan waiting on the service.
    void TearDown() override { service.releaseStatus(); }

    // Adds the group and makes it active.
    SubtitleGroup activate(const SubtitleGroup& group) {
        state->addSubtitleGroup(group);
        return group;
    }
    // Lets what is queued run: the scans and file writes on the pool, then what they deliver.
    static void settle() {
        // Waits at most kPatientMs for pool jobs to finish, then pumps the event loop several
        // times, so that deliveries posted by earlier deliveries also run.
        QThreadPool::globalInstance()->waitForDone(kPatientMs);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // Counts logged errors that contain the failure phrase, not exact matches.
    int loggedFailures() const { return int(sink->errors.filter(QStringLiteral("Subtitle group translation failed")).size()); }

    QTemporaryDir dir;
    // Built after dir, so the session file path lands inside the temporary directory.
    std::unique_ptr<GlobalAppState> state =
        std::make_unique<GlobalAppState>(ProjectSessionStore{dir.filePath(QStringLiteral("data/project-sessions.json"))});
    VideoMetadata video = makeClip(dir.filePath(QStringLiteral("clip.mov")));
    FakeTranslationService service;
    // The scheduler drops its callback, so a toast's dismissal never runs and toasts.toast() still
    // shows it when the test checks.
    ToastManager toasts{[](std::chrono::milliseconds, std::function<void()>) {}};
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    Logger logger{sink};
    GroupFileWriter files{toasts};
    TranslationViewModel viewModel{*state, service, files, toasts, logger};
    // Declared last, so it is destroyed first, before the view model it drives.
    TranslationHost host{viewModel, service, toasts};
};

} // namespace norvelin::test
