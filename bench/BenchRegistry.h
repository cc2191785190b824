#pragma once
#include <QStringList>

#include <functional>
#include <map>
#include <string>

// Each subcommand prints one line per figure: "<name>: <value> <unit>".
namespace norvelin::bench {

using Command = std::function<int(const QStringList& arguments)>;

// What a subcommand takes. It is checked before the subcommand runs: "--help" prints the usage, and an
// argument it does not accept prints the usage as an error and runs nothing (so nothing is written).
struct Usage {
    QString synopsis; // what follows "norvelin-bench <name>"
    std::function<bool(const QStringList& arguments)> accepts;
};

struct Entry {
    Command command;
    Usage usage;
};

std::map<std::string, Entry>& registry();

struct Register {
    // A subcommand that takes no arguments.
    Register(const char* name, Command command);
    Register(const char* name, Command command, Usage usage);
};

// For Usage::accepts: a whole number >= 0; a folder that exists.
bool isCount(const QString& argument);
bool isFolder(const QString& argument);
// Up to `most` arguments, each a whole number >= 0.
bool countsOnly(const QStringList& arguments, qsizetype most);

// Peak resident set size of this process in KiB (VmHWM).
long peakRssKiB();

// Runs this program again with the arguments on an X server of its own, started as the tests start
// theirs (tests/support/run-on-xvfb): the server takes a free display number itself, so runs that start
// together never share one. Gives the run's exit status.
int runOnOwnXServer(const QStringList& arguments);

// Runs a program with no input and its output dropped; true when it exits with 0. The error output of a
// failed run goes to stderr. seconds, when given, gets the wall time of the run.
bool runQuietly(const QString& program, const QStringList& arguments, double* seconds = nullptr);

} // namespace norvelin::bench
