#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

namespace norvelin::bench {

inline double elapsedMs(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// Shows a widget and waits until it has been laid out and painted once.
inline double showAndPaint(QWidget& widget) {
    QElapsedTimer timer;
    timer.start();
    widget.resize(420, 900);
    widget.show();
    QApplication::processEvents();
    widget.repaint();
    return elapsedMs(timer);
}

} // namespace norvelin::bench
