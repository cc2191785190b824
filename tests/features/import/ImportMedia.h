#pragma once
// The media fixtures of tests/media, declared here without the media layer's headers (their error
// types cannot share a translation unit with the storage layer's).
#include <QString>

namespace norvelin::test {

QString mediaFixture(const QString& name);
QString writeFakeTool(const QString& name, const QString& body);
QString scratchFolder(const QString& name);
QString dataFolder();
QString copyTo(const QString& from, const QString& to);

// Points "ffmpeg" or "ffprobe" at another executable for the life of the object.
class MediaToolOverride {
public:
    MediaToolOverride(const QString& tool, const QString& path);
    ~MediaToolOverride();

private:
    QString m_tool;
};

} // namespace norvelin::test
