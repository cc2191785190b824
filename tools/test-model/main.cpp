// norvelin-make-test-model: writes a tiny whisper model that prints a chosen script.
// Usage: norvelin-make-test-model OUT.bin [--language CODE] [--english-only] [--no-speech P]
//        [--n-state N] [--segment START END "TEXT"]...
#include "TinyWhisperModel.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Exit status 2 means a usage error, 1 means the model could not be built or written, and 0 means
// success.
int main(int argc, char** argv) {
    using namespace norvelin::testmodel;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.bin [--language CODE] [--english-only] [--no-speech P] [--n-state N] "
                             "[--segment START END TEXT]...\n", argv[0]);
        return 2;
    }
    TinyModelSpec spec;
    bool customSegments = false;
    // Options start at index 2 because argv[1] is always the output path.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the following argument by advancing i, so the loop skips it; a missing value
        // ends the process with status 2.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // atof and atoi give 0 for text that is not a number; an nState of 0 is then rejected by
        // the writer's [16, 512] check.
        if (arg == "--language") spec.language = next();
        else if (arg == "--english-only") spec.multilingual = false;
        else if (arg == "--no-speech") spec.noSpeechProbability = std::atof(next());
        else if (arg == "--n-state") spec.nState = std::atoi(next());
        else if (arg == "--segment") {
            // The first --segment drops the two default segments. Later ones append in
            // command-line order, and the writer needs times in that order not to decrease.
            if (!customSegments) spec.segments.clear();
            customSegments = true;
            ScriptSegment s;
            s.start = std::atof(next());
            s.end = std::atof(next());
            s.text = next();
            spec.segments.push_back(s);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (auto r = writeTinyWhisperModel(argv[1], spec); !r) {
        std::fprintf(stderr, "norvelin-make-test-model: %s\n", r.error().c_str());
        return 1;
    }
    return 0;
}
