#pragma once
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace norvelin {
class ExportMuxing;
}

namespace norvelin::test {

// A scripted media side of an export: subtitle files are recorded (or fail at a chosen group) and
// the mux reports only what the test tells it to.
class FakeExportMux {
public:
    FakeExportMux();
    ~FakeExportMux();
    ExportMuxing& muxing();

    // The group at this position (0-based) fails to write with this description.
    void failWritingAt(int index, const QString& description);

    void progress(const QString& outTimeMs);
    void finish(const std::optional<QString>& resource);
    void fail(const std::optional<QString>& message);

    QStringList writtenGroups() const; // group names, in the order written
    int muxCalls() const;
    QString outputPath() const;
    QStringList streamTitles() const; // of the last mux
    QStringList fonts() const;        // of the last mux

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace norvelin::test
