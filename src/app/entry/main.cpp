#include "app/Dialogs.h"
#include "app/FileRevealer.h"
#include "app/NorvelinApp.h"
#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "app/SingleInstance.h"
#include "app/StartupProbe.h"
#include "features/InstalledFeatures.h"
#include "foundation/SessionBus.h"
#include "foundation/Theme.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include <thread>

namespace {

// Loads the window's construction would otherwise run itself, started on workers right after
// QApplication so they go on beside it; the window takes over what they loaded (or waits for a load
// still under way, as Qt guards both). The pool is destroyed before QApplication, waiting for them:
// a second start that hands over at once must not take the font database away from under a worker.
void loadAside(QThreadPool& pool) {
    // The font database: fontconfig's configuration and caches, read the first time any text is measured.
    pool.start([] {
        QFontDatabase::families();
        // Matching the theme's faces fills the database's shared fallback lists (the engines stay here).
        for (const QFont& font : {norvelin::AppTheme::bodyFont(), norvelin::AppTheme::titleFont(),
                                  norvelin::AppTheme::buttonFont(), norvelin::AppTheme::captionFont()})
            QFontMetrics(font).height();
    });
    // Qt's image-format plugins, loaded and asked about the data the first time any image is read: the
    // toolbar's overflow button reads its PNG icon before the first frame.
    pool.start([] {
        QBuffer png;
        png.open(QIODevice::ReadWrite);
        QImage(1, 1, QImage::Format_RGB32).save(&png, "PNG");
        png.seek(0);
        QImageReader(&png).canRead();
    });
    // The start screen's icons, whose SVGs would otherwise be parsed and drawn in the first frame's paint;
    // with stored projects, those of the recent projects' rows too, as the first frame lists them.
    const qreal scale = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    pool.start([scale] {
        QList<std::pair<QString, QSize>> shapes;
        for (const auto& [symbol, extent] : {std::pair{"gearshape.fill", 14}, {"waveform", 14}, {"textformat", 14},
                                             {"info.circle.fill", 14}, {"pointer.arrow.rays", 20},
                                             {"lightbulb.max", 12}, {"ellipsis.circle", 16},
                                             {"clock.arrow.circlepath", 16}, {"xmark.circle.fill", 16}})
            shapes.append({QString::fromLatin1(symbol), QSize(extent, extent) * scale});
        norvelin::Icons::prepareShapes(shapes);
    });
    // The worker threads Qt's painter splits large translucent fills over, started by the first such
    // fill: one blended here starts them, so the first frame finds them running.
    pool.start([] {
        QImage image(1, 2048, QImage::Format_ARGB32_Premultiplied); // a span a row: as many pieces as there are threads
        QPainter(&image).fillRect(image.rect(), QColor(0, 0, 0, 128));
    });
}

} // namespace

int main(int argc, char** argv) {
    // Before Qt's own D-Bus users start: with no session bus, none is autolaunched.
    norvelin::SessionBus::settle();
    // fontconfig's configuration and caches (its XML files parsed), which Qt's font database reads first
    // thing, are read beside QApplication's construction: the database then finds them loaded. A thread
    // of its own, not a BackgroundJob: it starts before QApplication exists, so no owner has an event loop.
    std::thread fontConfig([] { FcInit(); });
    QApplication app(argc, argv);
    // Joined before the application goes: Qt's font database releases fontconfig's configuration.
    const struct Join {
        std::thread& thread;
        ~Join() { thread.join(); }
    } joinFontConfig{fontConfig};
    // A pool of its own, not BackgroundJob's: nothing comes back to an owner, and the loads must be over
    // before QApplication goes, which Qt's shared pool (drained only after the GUI is torn down) cannot give.
    QThreadPool asideLoads;
    loadAside(asideLoads);
    // A second start hands over to the window already open on this data folder.
    norvelin::SingleInstance instance;
    if (!instance.claimForStartUp()) return instance.activateRunning() ? 0 : 1;
    norvelin::NorvelinApp::Parts parts;
    // Each feature registers its places and workflows with the shell.
    parts.installFeatures = norvelin::installAllFeatures;
    norvelin::NorvelinApp norvelinApp(std::move(parts));
    // Before the window is shown: from then on the user can start what writes such files.
    instance.awaitLeftovers();
    norvelinApp.showWindow();
    instance.setWindow(norvelinApp.window());
    // While the quit waits for writes, the data folder stays claimed and a second start brings their notice forward.
    QObject::connect(&norvelinApp, &norvelin::NorvelinApp::quitNoticeShown, &instance, &norvelin::SingleInstance::setWindow);
    // Later starts are answered once the first frame is drawn; one made before keeps trying until then.
    norvelinApp.afterFirstFrame([&instance] { instance.answerLaterStarts(); });
    norvelin::StartupProbe::watch(norvelinApp.window());
    return norvelinApp.finishQuit(app.exec());
}
