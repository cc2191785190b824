#pragma once
#include <QStringList>

#include <functional>
#include <map>
#include <string>

// Each subcommand prints one line per figure: "<name>: <value> <unit>".
namespace norvelin::bench {

using Command = std::function<int(const QStringList& arguments)>;

std::map<std::string, Command>& registry();

struct Register {
    Register(const char* name, Command command) { registry().emplace(name, std::move(command)); }
};

// Peak resident set size of this process in KiB (VmHWM).
long peakRssKiB();

// Runs a program with no input and its output dropped; true when it exits with 0. The error output of a
// failed run goes to stderr. seconds, when given, gets the wall time of the run.
bool runQuietly(const QString& program, const QStringList& arguments, double* seconds = nullptr);

} // namespace norvelin::bench
