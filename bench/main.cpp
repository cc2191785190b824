/*
 * Each bench file's static Register object adds a named command and its usage to a shared map;
 * main picks the command by its first argument, checks the rest with that command's accept
 * function, then runs it. Helpers for the benches live here as well: argument checks for counts
 * and folders, reading the peak resident memory, running a program quietly with an optional time,
 * and relaunching under a virtual X server.
 */
#include "BenchRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace norvelin::bench {

// A function-local static, so registrations from other files' static objects reach the map
// whatever order static initialisation runs in. std::map keeps the names sorted for the listing.
std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> commands;
    return commands;
}

// Without a usage, a command has no synopsis and accepts only an empty argument list.
Register::Register(const char* name, Command command)
    : Register(name, std::move(command), Usage{QString(), [](const QStringList& arguments) { return arguments.isEmpty(); }}) {}

Register::Register(const char* name, Command command, Usage usage) {
    // emplace leaves an existing name alone, so a second registration under the same name is
    // ignored.
    registry().emplace(name, Entry{std::move(command), std::move(usage)});
}

// "0" and "3" pass; "-1", "+3", "abc" and "" fail.
bool isCount(const QString& argument) {
    bool ok = false;
    return argument.toLongLong(&ok) >= 0 && ok && !argument.startsWith(QLatin1Char('+'));
}

bool isFolder(const QString& argument) { return !argument.isEmpty() && QFileInfo(argument).isDir(); }

// ({"60","3"}, 2) passes; three arguments, or any argument that is not a count, fail.
bool countsOnly(const QStringList& arguments, qsizetype most) {
    return arguments.size() <= most && std::all_of(arguments.cbegin(), arguments.cend(), isCount);
}

// A line such as "VmHWM:   12345 kB" becomes 12345. Gives -1 when the file or the line is absent.
long peakRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The time is written even on failure. Standard error is kept so that it can be printed when the
// program fails.
bool runQuietly(const QString& program, const QStringList& arguments, double* seconds) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (seconds) *seconds = timer.nsecsElapsed() / 1e9;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Relaunches this program with the same arguments through the configured X wrapper at 1280x1024x24
// and returns QProcess::execute's result.
int runOnOwnXServer(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral(NORVELIN_RUN_ON_XVFB),
                             QStringList{QStringLiteral("1280x1024x24"), QCoreApplication::applicationFilePath()} + arguments);
}

} // namespace norvelin::bench

int main(int argc, char** argv) {
    // Widget measures need a QApplication; without a display they draw offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto& commands = norvelin::bench::registry();
    const auto listCommands = [&](FILE* out) {
        std::fprintf(out, "usage: norvelin-bench <command> [arguments]   (norvelin-bench <command> --help)\ncommands:");
        for (const auto& [name, _] : commands) std::fprintf(out, " %s", name.c_str());
        std::fprintf(out, "\n");
    };
    if (args.value(0) == QLatin1String("--help") || args.value(0) == QLatin1String("-h")) {
        listCommands(stdout);
        return 0;
    }
    // A missing or unknown command lists the commands on stderr and exits with 2; an explicit
    // --help lists them on stdout and exits with 0.
    if (args.isEmpty() || !commands.contains(args.first().toStdString())) {
        listCommands(stderr);
        return 2;
    }
    const std::string name = args.takeFirst().toStdString();
    const norvelin::bench::Entry& entry = commands.at(name);
    const auto printUsage = [&](FILE* out) {
        std::fprintf(out, "usage: norvelin-bench %s%s%s\n", name.c_str(), entry.usage.synopsis.isEmpty() ? "" : " ",
                     qPrintable(entry.usage.synopsis));
    };
    // --help anywhere after the command name wins over any other argument.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        printUsage(stdout);
        return 0;
    }
    // Checked before anything runs: a word taken for a size or a folder could leave files behind.
    if (!entry.usage.accepts(args)) {
        std::fprintf(stderr, "norvelin-bench %s: arguments not understood: %s\n", name.c_str(),
                     qPrintable(args.join(QLatin1Char(' '))));
        printUsage(stderr);
        return 2;
    }
    return entry.command(args);
}
