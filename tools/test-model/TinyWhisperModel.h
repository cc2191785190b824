#pragma once
// Writes tiny whisper.cpp model files (legacy ggml layout) whose weights make greedy decoding print a
// chosen script of timed segments and make language detection answer a chosen language, whatever
// the audio. They let the real speech binding run end to end in tests without real weights.
#include <expected>
#include <string>
#include <vector>

namespace norvelin::testmodel {

struct ScriptSegment {
    double start = 0; // seconds, multiples of 0.02, first one at most 1.0
    double end = 0;   // seconds, >= start, at most 30
    std::string text; // words separated by single spaces
};

struct TinyModelSpec {
    std::vector<ScriptSegment> segments{{0.0, 1.5, "Hello world"}, {1.5, 3.0, "this is a test"}};
    std::string language = "en";     // what language detection answers (multilingual models only)
    bool multilingual = true;        // false: the English-only vocabulary layout (51864 tokens)
    // Probability of the no-speech token after the prompt, in [0, 1). whisper.cpp 1.9.1 reads it from the
    // first row of the prompt's logits, which is the right row only for the one-token prompt of an
    // English-only model: set it together with multilingual = false.
    double noSpeechProbability = 0;
    int nState = 64; // embedding width: the script may hold up to nState - 4 distinct words and times
};

// Writes the model to path. Fails on a script that whisper's timestamp rules would not let through, or
// where one word or time is followed by different things (the weights map each token to one successor).
std::expected<void, std::string> writeTinyWhisperModel(const std::string& path, const TinyModelSpec& spec);

} // namespace norvelin::testmodel
