#include "app/NorvelinApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    norvelin::NorvelinApp norvelinApp;
    norvelinApp.showWindow();
    return app.exec();
}
