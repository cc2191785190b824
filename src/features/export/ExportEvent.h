#pragma once
#include <QString>

namespace norvelin {

// A failed export: "Export", -1 and the tool's message for a failed mux; the media layer's
// description for a subtitle file that could not be written.
struct ExportError {
    QString domain;
    int code = 0;
    QString description;
    bool operator==(const ExportError&) const = default;
};

// The outcome of an export. Only finished, failed and cancelled are ever produced; progress reaches
// the interface through ExporterState, never through an event.
struct ExportEvent {
    enum class Kind { progress, finished, failed, started, generatingAss, encoding, cancelled };
    Kind kind = Kind::cancelled;
    double fraction = 0; // progress
    QString path;        // finished: the written file
    ExportError error;   // failed

    static ExportEvent finished(const QString& path) { return {Kind::finished, 0, path, {}}; }
    static ExportEvent failed(const ExportError& error) { return {Kind::failed, 0, {}, error}; }
    static ExportEvent cancelled() { return {}; }
};

} // namespace norvelin
