#pragma once
#include <QString>

// The media fixtures of the media layer's tests, declared here without the media headers: their error
// types share names with the storage layer's, which these tests also include.
namespace norvelin::test {

QString mediaFixture(const QString& name);
QString writeFakeTool(const QString& name, const QString& body);

// Points ffmpeg at another executable for the life of the object.
struct FfmpegOverride {
    explicit FfmpegOverride(const QString& path);
    ~FfmpegOverride();
};

} // namespace norvelin::test
