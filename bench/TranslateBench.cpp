// translate: wall time of translating a 1,500-event English group into Portuguese through the whole
// pipeline (requests, Apertium through Spanish, decoding, the new group in a store), against the bare
// `apertium` commands of the same route piped in a shell over the same text in one file (medians of
// alternating runs).
#include "BenchRegistry.h"

#include "features/translation/ApertiumMarkup.h"
#include "features/translation/ApertiumTranslationService.h"
#include "features/translation/TranslationViewModel.h"
#include "foundation/Logger.h"
#include "foundation/ToastManager.h"
#include "media/GroupFileWriter.h"
#include "state/GlobalAppState.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace norvelin::bench {

namespace {

// Spaced 2,000 ms apart, the 1,500 events span about fifty minutes: event 1499 runs from 2,998,000
// to 2,999,800 ms.
constexpr int kEvents = 1500;

SubtitleGroup englishGroup() {
    static const QStringList sentences{
        QStringLiteral("We are going to the market this morning."), QStringLiteral("Where did you put the keys?"),
        QStringLiteral("The children are looking for the small dog."), QStringLiteral("I think it will rain tomorrow."),
        QStringLiteral("She bought a new red car last week."), QStringLiteral("Can you help me with this box?"),
        QStringLiteral("The train leaves at seven o'clock.\\NDon't be late."),
        QStringLiteral("{\\i1}Nobody{\\i0} knows what happened that night."),
        QStringLiteral("My brother works in a big hospital."), QStringLiteral("Please close the window, it is cold.")};
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Transcrição");
    group.languageCode = QStringLiteral("en");
    group.document.format = SubtitleCodec::ass;
    for (int i = 0; i < kEvents; ++i)
        group.document.events.append(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(i * 2000),
                                                   Duration::fromMilliseconds(i * 2000 + 1800), QStringLiteral("Default"),
                                                   std::nullopt, SubtitleText::plain(sentences.at(i % sentences.size()))));
    return group;
}

// Refuses every level and drops whatever it is handed, so logging writes nothing during the timed
// runs.
class QuietSink : public LogSink {
public:
    bool accepts(int) const override { return false; }
    void write(int, const QString&) override {}
};

// Seconds from the request to the new group in the store, or negative on failure.
double pipelineSeconds(ApertiumTranslationService& service, const SubtitleGroup& group, const QString& folder) {
    // Each run gets its own state, with its sessions file in a folder of its own, so runs share no
    // stored sessions.
    GlobalAppState state(ProjectSessionStore{folder + QStringLiteral("/project-sessions.json")});
    ToastManager toasts([](std::chrono::milliseconds, std::function<void()>) {});
    Logger logger(std::make_shared<QuietSink>());
    GroupFileWriter files(toasts);
    TranslationViewModel viewModel(state, service, files, toasts, logger);
    state.addSubtitleGroup(group);
    // The session is made before the timer starts, so its setup falls outside the measured time.
    auto session = service.makeSession(viewModel.makeTranslationConfiguration(VideoLanguage::pt));
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    // The completion callback quits the loop, so the time spans from this call to the end of the
    // translation.
    viewModel.runTranslation(*session, VideoLanguage::pt, [&] { loop.quit(); });
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // A toast left behind is taken as the reason for a failure and only printed; success is judged
    // on the next line.
    if (toasts.toast()) std::fprintf(stderr, "translate: pipeline failed: %s\n", qPrintable(toasts.toast()->message));
    // Success means the store holds exactly two groups: the English one added above and the
    // translation. Any other count gives -1, even though the loop ended.
    return state.subtitleGroups().size() == 2 ? seconds : -1;
}

// Builds one shell stage per mode of the route and joins them with pipes. A two-mode route A, B
// gives "'<exe>' -d '<data>' -u -f html A | '<exe>' -d '<data>' -u -f html B". The batch file is
// fed as standard input and the output is discarded.
double bareSeconds(const ApertiumTranslationService& service, const QStringList& route, const QString& input) {
    QStringList steps;
    for (const QString& mode : route)
        steps.append(QStringLiteral("'%1' -d '%2' -u -f html %3").arg(service.executable(), service.dataDirectory(), mode));
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setStandardInputFile(input);
    QElapsedTimer timer;
    timer.start();
    // pipefail makes a failure in any stage, not only the last, give a non-zero exit. The timer is
    // started before launch, so starting bash and Apertium is counted.
    shell.start(QStringLiteral("bash"), {QStringLiteral("-o"), QStringLiteral("pipefail"), QStringLiteral("-c"),
                                         steps.join(QStringLiteral(" | "))});
    const bool ok = shell.waitForFinished(-1) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
    return ok ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

// Takes the upper middle element after sorting: four values give index 2, the third smallest. It
// needs no check for failures, because run returns before any median is taken if a run failed.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

int run(const QStringList& arguments) {
    // At least one run, so the median vectors are never empty.
    const int runs = arguments.isEmpty() ? 5 : std::max(1, arguments.first().toInt());
    ApertiumTranslationService service;
    const auto route = service.routes().route(QStringLiteral("en"), QStringLiteral("pt"));
    // Without Apertium or an en→pt route the bench prints why and returns 0: a skip, not a
    // failure.
    if (!service.isAvailable() || !route) {
        std::printf("translate: unavailable (Apertium with eng-spa and es-pt is not installed)\n");
        return 0;
    }
    QTemporaryDir dir;
    const SubtitleGroup group = englishGroup();
    const QString input = dir.filePath(QStringLiteral("batch.html"));
    QFile file(input);
    // The bare side reads the same events' requests as one encoded Apertium batch, written once
    // before anything is timed.
    if (!file.open(QIODevice::WriteOnly) || file.write(encodeApertiumBatch(makeTranslationRequests(group.document.events))) < 0)
        return 1;
    file.close();
    std::vector<double> pipeline;
    std::vector<double> bare;
    for (int i = 0; i < runs; ++i) {
        // Even runs time the pipeline first and odd runs the bare commands first, so warm-up
        // effects fall on both sides.
        const bool pipelineFirst = i % 2 == 0;
        if (pipelineFirst) pipeline.push_back(pipelineSeconds(service, group, dir.filePath(QString::number(i))));
        bare.push_back(bareSeconds(service, *route, input));
        if (!pipelineFirst) pipeline.push_back(pipelineSeconds(service, group, dir.filePath(QString::number(i))));
        // Any failed run ends the whole bench with 1 instead of letting a negative time into a
        // median.
        if (pipeline.back() < 0 || bare.back() < 0) {
            std::fprintf(stderr, "translate: a run failed\n");
            return 1;
        }
    }
    std::printf("translate.events: %d\n", kEvents);
    std::printf("translate.route: %s\n", qPrintable(route->join(QStringLiteral(" | "))));
    std::printf("translate.runs: %d\n", runs);
    std::printf("translate.pipeline: %.3f s\n", median(pipeline));
    std::printf("translate.bare: %.3f s\n", median(bare));
    // Above 1 means the pipeline is slower: 3.0 s against 2.0 s prints 1.500 x.
    std::printf("translate.ratio: %.3f x\n", median(pipeline) / median(bare));
    return 0;
}

// Accepts at most one non-negative integer.
const Register registration("translate", run, {QStringLiteral("[runs, default 5]"), [](const QStringList& arguments) {
                                                  return countsOnly(arguments, 1);
                                              }});

} // namespace

} // namespace norvelin::bench
