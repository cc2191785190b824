/*
 * Shows one empty 700 by 500 main window, titled with the build's display name, and runs Qt's
 * event loop until the application quits.
 */
#include "BuildInfo.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(norvelin::build::kDisplayName));
    QApplication::setApplicationVersion(QString::fromUtf8(norvelin::build::kVersion));
    QMainWindow window;
    window.setWindowTitle(QString::fromUtf8(norvelin::build::kDisplayName));
    window.resize(700, 500);
    window.show();
    return app.exec();
}
