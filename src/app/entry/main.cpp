#include "app/Dialogs.h"
#include "app/FileRevealer.h"
#include "app/NorvelinApp.h"
#include "app/SessionShellBackend.h"
#include "app/ShellWorkflows.h"
#include "features/export/ExportFeature.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    norvelin::NorvelinApp::Parts parts;
    // Each feature registers its places and workflows with the shell here.
    parts.installFeatures = [](norvelin::FeatureContext& context) {
        norvelin::installExportFeature(context);
    };
    norvelin::NorvelinApp norvelinApp(std::move(parts));
    norvelinApp.showWindow();
    return app.exec();
}
