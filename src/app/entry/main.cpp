#include "app/Dialogs.h"
#include "app/FileRevealer.h"
#include "app/NorvelinApp.h"
#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "app/SingleInstance.h"
#include "app/StartupProbe.h"
#include "features/InstalledFeatures.h"
#include "foundation/SessionBus.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMainWindow>
#include <QThreadPool>

namespace {

// Reading any image the first time loads Qt's image-format plugins, each asked whether it knows the
// data; the window's toolbar reads one (its overflow button's icon) before the first frame. Loading them
// on a worker meanwhile takes that off the start-up path; the toolbar takes them over as loaded (or
// waits for the load under way).
void loadImageFormatsAside() {
    QThreadPool::globalInstance()->start([] {
        QBuffer png;
        png.open(QIODevice::ReadWrite);
        QImage(1, 1, QImage::Format_RGB32).save(&png, "PNG");
        png.seek(0);
        QImageReader(&png).canRead();
    });
}

} // namespace

int main(int argc, char** argv) {
    // Before Qt's own D-Bus users start: with no session bus, none is autolaunched.
    norvelin::SessionBus::settle();
    QApplication app(argc, argv);
    loadImageFormatsAside();
    // A second start hands over to the window already open on this data folder.
    norvelin::SingleInstance instance;
    if (!instance.claim()) return instance.activateRunning() ? 0 : 1;
    norvelin::NorvelinApp::Parts parts;
    // Each feature registers its places and workflows with the shell.
    parts.installFeatures = norvelin::installAllFeatures;
    norvelin::NorvelinApp norvelinApp(std::move(parts));
    norvelinApp.showWindow();
    instance.setWindow(norvelinApp.window());
    norvelin::StartupProbe::watch(norvelinApp.window());
    return app.exec();
}
