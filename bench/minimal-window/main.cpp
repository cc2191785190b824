// The baseline of the start-up measure: a bare Qt Widgets window of the app's size, built with the
// same Qt, reporting when it is first on screen exactly as the app does.
#include "app/StartupProbe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Norvelin")));
    window.resize(700, 500);
    window.show();
    norvelin::StartupProbe::watch(&window);
    return app.exec();
}
