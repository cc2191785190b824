#pragma once
#include "TinyWhisperModel.h"

#include <QString>

#include <vector>

namespace norvelin::test {

// A tiny generated model in this process's sandbox, written once per distinct name.
QString tinyModel(const QString& name, const testmodel::TinyModelSpec& spec);

// The default script: " Hello world" 0-1.5 s, " this is a test" 1.5-3 s, detection answers "en".
QString defaultTinyModel();

// A file that is not a model at all, and copies of a valid model cut or patched in the given way.
QString brokenModel(const QString& name, const QByteArray& bytes);
QByteArray modelBytes(const QString& path);

// Deterministic noise of the given length in seconds at 16 kHz, within [-0.5, 0.5].
std::vector<float> noiseSamples(double seconds);

// A Matroska video made at test time: stream 0 test-pattern video, stream 1 spoken English (flite)
// lasting about the returned number of seconds.
struct SpeechVideo {
    QString path;
    double audioSeconds = 0;
};
const SpeechVideo& speechVideo();

} // namespace norvelin::test
