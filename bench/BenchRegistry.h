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

} // namespace norvelin::bench
