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
#include <QMainWindow>

int main(int argc, char** argv) {
    // Before Qt's own D-Bus users start: with no session bus, none is autolaunched.
    norvelin::SessionBus::settle();
    QApplication app(argc, argv);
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
