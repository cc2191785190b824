#pragma once
#include "media/MediaToolService.h"
#include "support/PatientWait.h"

#include <QString>

namespace norvelin::test {

// Small media made with ffmpeg's lavfi sources, once per build tree (shared by the test processes):
//  short.mp4      5 s 320x240 H.264 + AAC + a mov_text track
//  multi.mkv      6 s H.264, AAC "eng"/"Speech" and AAC "por", SRT "por"/"PT subs", ASS
//  long.webm      70 s VP9 + Opus, 160x120
//  long_ffv1.mkv  70 s FFV1 + FLAC + SRT, 160x120
//  rot.mp4        short.mp4 with a quarter-turn display matrix
//  tone100.mkv    2 s of a 100 Hz sine (FLAC)
// Returns an empty string (and records a test failure) when it cannot be made.
QString mediaFixture(const QString& name);

// Writes an executable /bin/sh script into the test's private folder and returns its path.
QString writeFakeTool(const QString& name, const QString& body);

// A fresh folder inside the test's private folder.
QString scratchFolder(const QString& name);

// The application data folder of this test process.
QString dataFolder();

// Copies a file, replacing what is there; returns the destination.
QString copyTo(const QString& from, const QString& to);

// The time limits the app gives its copies and clips, for tests that check something else than the limit.
inline constexpr PreviewLimits kPatientPreviewLimits{kPatientToolSeconds, kPatientToolSeconds};

// Points a tool at another executable for the life of the object.
struct ToolOverride {
    MediaTool tool;
    ToolOverride(MediaTool t, const QString& path) : tool(t) { MediaToolService::setToolPath(t, path); }
    ~ToolOverride() { MediaToolService::setToolPath(tool, {}); }
};

} // namespace norvelin::test
