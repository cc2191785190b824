#include "BenchRegistry.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace norvelin::bench {

std::map<std::string, Command>& registry() {
    static std::map<std::string, Command> commands;
    return commands;
}

long peakRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace norvelin::bench

int main(int argc, char** argv) {
    // Widget measures need a QApplication; without a display they draw offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto& commands = norvelin::bench::registry();
    if (args.isEmpty() || !commands.contains(args.first().toStdString())) {
        std::fprintf(stderr, "usage: norvelin-bench <command> [arguments]\ncommands:");
        for (const auto& [name, _] : commands) std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    const std::string name = args.takeFirst().toStdString();
    return commands.at(name)(args);
}
