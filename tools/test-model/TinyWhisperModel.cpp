#include "TinyWhisperModel.h"

#include <whisper.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace norvelin::testmodel {

namespace {

// The layout whisper.cpp's loader reads (src/whisper.cpp, whisper_model_load).
constexpr uint32_t kMagic = 0x67676d6c; // "ggml"
constexpr int32_t kAudioCtx = 1500;     // 30 s at 50 frames/s: the loader's timing assumes it
constexpr int32_t kTextCtx = 448;
constexpr int32_t kMels = 80;
constexpr int32_t kFft = 201;
constexpr int32_t kFtypeF16 = 1;
constexpr int32_t kTypeF32 = 0;
constexpr int32_t kTypeF16 = 1;
constexpr double kTimestampStep = 0.02; // 30 s / kAudioCtx
// Token embeddings are kToken on the token's dimension; the MLP adds kSuccessor on the successor's,
// so after the final norm (gain kGain) the successor's logit is far above every other.
constexpr float kToken = 1.0f;
constexpr float kSuccessor = 10.0f;
constexpr float kGain = 8.0f;
constexpr double kNormEps = 1e-5;

uint16_t toHalf(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = int32_t((bits >> 23) & 0xff) - 127 + 15;
    uint32_t mantissa = bits & 0x7fffffu;
    if ((bits & 0x7fffffffu) == 0) return uint16_t(sign);
    if (exponent <= 0 || exponent >= 31) return uint16_t(sign); // only zeros and moderate values are written
    uint32_t half = sign | (uint32_t(exponent) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half; // round to nearest even
    return uint16_t(half);
}

float fromHalf(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1fu;
    const uint32_t mantissa = half & 0x3ffu;
    if (exponent == 0) return std::bit_cast<float>(sign);
    return std::bit_cast<float>(sign | ((exponent - 15 + 127) << 23) | (mantissa << 13));
}

class Writer {
public:
    explicit Writer(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}
    bool ok() const { return bool(out_); }
    void i32(int32_t v) { raw(&v, sizeof v); }
    void u32(uint32_t v) { raw(&v, sizeof v); }
    void f32(float v) { raw(&v, sizeof v); }
    void raw(const void* data, size_t size) { out_.write(static_cast<const char*>(data), std::streamsize(size)); }
    void tensor(const std::string& name, int32_t type, const std::vector<int32_t>& shape, const void* data, size_t bytes) {
        i32(int32_t(shape.size()));
        i32(int32_t(name.size()));
        i32(type);
        for (int32_t n : shape) i32(n);
        raw(name.data(), name.size());
        raw(data, bytes);
    }
    void f32Tensor(const std::string& name, const std::vector<int32_t>& shape, const std::vector<float>& data) {
        tensor(name, kTypeF32, shape, data.data(), data.size() * sizeof(float));
    }
    void f16Tensor(const std::string& name, const std::vector<int32_t>& shape, const std::vector<uint16_t>& data) {
        tensor(name, kTypeF16, shape, data.data(), data.size() * sizeof(uint16_t));
    }
    bool finish() {
        out_.flush();
        return bool(out_);
    }

private:
    std::ofstream out_;
};

size_t count(const std::vector<int32_t>& shape) {
    size_t n = 1;
    for (int32_t d : shape) n *= size_t(d);
    return n;
}

// The special token ids of whisper_vocab for this vocabulary size.
struct SpecialTokens {
    int32_t eot, sot, transcribe, nosp, beg;
};

SpecialTokens specialTokens(int32_t nVocab) {
    const bool multilingual = nVocab >= 51865;
    const int32_t dt = multilingual ? (nVocab - 51765 - 1) - 98 : 0;
    return {multilingual ? 50257 : 50256, multilingual ? 50258 : 50257, 50358 + dt, 50361 + dt, 50363 + dt};
}

// GPT-2's byte order: printable bytes first, then the rest, so that id 220 is " " as in real models.
std::vector<std::string> byteTokens() {
    std::vector<std::string> tokens;
    std::vector<bool> used(256, false);
    auto add = [&](int b) {
        tokens.emplace_back(1, char(b));
        used[size_t(b)] = true;
    };
    for (int b = '!'; b <= '~'; ++b) add(b);
    for (int b = 0xa1; b <= 0xac; ++b) add(b);
    for (int b = 0xae; b <= 0xff; ++b) add(b);
    for (int b = 0; b < 256; ++b)
        if (!used[size_t(b)]) add(b);
    return tokens;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Simple triangular filters over the 201 FFT bins, so the mel spectrogram is well defined.
std::vector<float> melFilters() {
    std::vector<float> filters(size_t(kMels) * kFft, 0.0f);
    for (int m = 0; m < kMels; ++m) {
        const double centre = 1.0 + (kFft - 2) * (m + 1.0) / (kMels + 1.0);
        const double width = double(kFft) / kMels;
        for (int f = 0; f < kFft; ++f) {
            const double v = 1.0 - std::abs(f - centre) / width;
            if (v > 0) filters[size_t(m) * kFft + size_t(f)] = float(v);
        }
    }
    return filters;
}

} // namespace

std::expected<void, std::string> writeTinyWhisperModel(const std::string& path, const TinyModelSpec& spec) {
    const int32_t n = spec.nState;
    if (n < 16 || n > 512 || n % 16 != 0) return std::unexpected(std::string("nState must be a multiple of 16 in [16, 512]"));
    if (!(spec.noSpeechProbability >= 0 && spec.noSpeechProbability < 1))
        return std::unexpected(std::string("noSpeechProbability must lie in [0, 1)"));
    const int32_t nVocab = spec.multilingual ? 51865 : 51864;
    const SpecialTokens special = specialTokens(nVocab);
    const int langId = whisper_lang_id(spec.language.c_str());
    if (spec.multilingual && langId < 0) return std::unexpected("unknown language code '" + spec.language + "'");

    // Vocabulary: single bytes, then one token per distinct word of the script (with its leading space).
    std::vector<std::string> vocab = byteTokens();
    std::map<std::string, int32_t> ids;
    for (size_t i = 0; i < vocab.size(); ++i) ids.emplace(vocab[i], int32_t(i));

    // The token the decoder must emit at each step: timestamps and words, then the end of text.
    std::vector<int32_t> script;
    auto timestamp = [&](double seconds) -> std::expected<int32_t, std::string> {
        const double steps = seconds / kTimestampStep;
        if (seconds < 0 || seconds > 30.0 || std::abs(steps - std::round(steps)) > 1e-6)
            return std::unexpected(std::string("segment times must be multiples of 0.02 s within [0, 30]"));
        return special.beg + int32_t(std::lround(steps));
    };
    double last = 0;
    for (size_t i = 0; i < spec.segments.size(); ++i) {
        const ScriptSegment& s = spec.segments[i];
        if (i == 0 && s.start > 1.0) return std::unexpected(std::string("the first segment must start within 1 s"));
        if (s.start < last || s.end < s.start) return std::unexpected(std::string("segment times must not decrease"));
        last = s.end;
        const auto t0 = timestamp(s.start);
        const auto t1 = timestamp(s.end);
        if (!t0) return std::unexpected(t0.error());
        if (!t1) return std::unexpected(t1.error());
        const auto ws = words(s.text);
        if (ws.empty()) return std::unexpected(std::string("a segment needs at least one word"));
        script.push_back(*t0);
        for (const std::string& w : ws) {
            const std::string token = " " + w;
            auto [it, inserted] = ids.emplace(token, int32_t(vocab.size()));
            if (inserted) vocab.push_back(token);
            script.push_back(it->second);
        }
        script.push_back(*t1);
    }
    script.push_back(special.eot);

    // Every token that is read or written gets its own dimension of the residual stream. The decoder's
    // MLP maps the dimension of the token just read to the one of the token that must follow it, so
    // decoding follows the script wherever it sits in the context (whisper.cpp puts earlier windows'
    // tokens before the prompt). Timestamp pairs rely on whisper's rule that a closing timestamp is
    // followed by a timestamp: the token then repeats itself, the strongest timestamp left.
    std::map<int32_t, int32_t> successor;
    auto link = [&](int32_t from, int32_t to) -> std::expected<void, std::string> {
        if (from == to) return {};
        auto [it, inserted] = successor.emplace(from, to);
        if (!inserted && it->second != to)
            return std::unexpected(std::string("every word and time of the script may be followed by one thing only"));
        return {};
    };
    const int32_t promptEnd = spec.multilingual ? special.transcribe : special.sot;
    if (auto r = link(promptEnd, script.front()); !r) return std::unexpected(r.error());
    for (size_t i = 0; i + 1 < script.size(); ++i)
        if (auto r = link(script[i], script[i + 1]); !r) return std::unexpected(r.error());
    const int32_t languageToken = special.sot + 1 + langId;
    if (spec.multilingual) successor[special.sot] = languageToken; // detection reads the logits after [sot]

    std::map<int32_t, int32_t> dimension;
    auto dim = [&](int32_t token) {
        auto [it, inserted] = dimension.emplace(token, int32_t(dimension.size()));
        return it->second;
    };
    for (const auto& [from, to] : successor) {
        dim(from);
        dim(to);
    }
    for (int32_t t : script) dim(t);
    if (int32_t(dimension.size()) > n)
        return std::unexpected("the script needs " + std::to_string(dimension.size()) + " distinct tokens; nState " +
                               std::to_string(n) + " allows " + std::to_string(n));

    // Token embeddings (also the output projection): one unit on the token's dimension.
    std::vector<float> te(size_t(nVocab) * size_t(n), 0.0f);
    for (const auto& [token, d] : dimension) te[size_t(token) * size_t(n) + size_t(d)] = kToken;

    // The MLP: hidden unit h fires for the input dimension of the h-th linked token and writes the
    // successor's dimension.
    const int32_t hidden = 4 * n;
    std::vector<float> w1(size_t(hidden) * size_t(n), 0.0f), b1(size_t(hidden), 0.0f);
    std::vector<float> w2(size_t(n) * size_t(hidden), 0.0f);
    const double lnOn = std::sqrt(double(n - 1)); // layer norm of a one-hot vector, on its dimension
    const float threshold = float(lnOn / 2);
    const float active = float(lnOn) - threshold;
    int32_t unit = 0;
    for (const auto& [from, to] : successor) {
        w1[size_t(unit) * size_t(n) + size_t(dimension.at(from))] = 1.0f;
        b1[size_t(unit)] = -threshold;
        w2[size_t(dimension.at(to)) * size_t(hidden) + size_t(unit)] = kSuccessor / active;
        ++unit;
    }

    // The no-speech probability: whisper.cpp reads it from the logits after [sot] (see the header).
    if (spec.noSpeechProbability > 0) {
        // Residual after [sot]: its own unit plus the successor's; the final norm then scales it.
        std::vector<double> x(size_t(n), 0.0);
        x[size_t(dimension.at(special.sot))] += kToken;
        x[size_t(dimension.at(successor.at(special.sot)))] += kSuccessor;
        double mean = 0;
        for (double v : x) mean += v / n;
        double variance = 0;
        for (double v : x) variance += (v - mean) * (v - mean) / n;
        const double sd = std::sqrt(variance + kNormEps);
        auto normed = [&](int32_t d) { return kGain * (x[size_t(d)] - mean) / sd; };
        double rest = double(nVocab - int32_t(dimension.size()) - 1); // tokens without a dimension: logit 0
        for (const auto& [token, d] : dimension) rest += std::exp(double(fromHalf(toHalf(kToken))) * normed(d));
        const double p = spec.noSpeechProbability;
        const double wanted = std::log(p / (1 - p)) + std::log(rest);
        te[size_t(special.nosp) * size_t(n) + size_t(dimension.at(special.sot))] =
            float(wanted / normed(dimension.at(special.sot)));
    }

    std::vector<uint16_t> teHalf(te.size());
    for (size_t i = 0; i < te.size(); ++i) teHalf[i] = toHalf(te[i]);
    auto half = [](const std::vector<float>& v) {
        std::vector<uint16_t> out(v.size());
        for (size_t i = 0; i < v.size(); ++i) out[i] = toHalf(v[i]);
        return out;
    };

    Writer w(path);
    if (!w.ok()) return std::unexpected("cannot write " + path);
    w.u32(kMagic);
    for (int32_t v : {nVocab, kAudioCtx, n, int32_t(1), int32_t(1), kTextCtx, n, int32_t(1), int32_t(1), kMels, kFtypeF16})
        w.i32(v);
    w.i32(kMels);
    w.i32(kFft);
    const auto filters = melFilters();
    w.raw(filters.data(), filters.size() * sizeof(float));
    w.i32(int32_t(vocab.size()));
    for (const std::string& token : vocab) {
        w.u32(uint32_t(token.size()));
        w.raw(token.data(), token.size());
    }

    auto zerosF32 = [&](const std::string& name, std::vector<int32_t> shape) {
        w.f32Tensor(name, shape, std::vector<float>(count(shape), 0.0f));
    };
    auto filledF32 = [&](const std::string& name, std::vector<int32_t> shape, float value) {
        w.f32Tensor(name, shape, std::vector<float>(count(shape), value));
    };
    auto zerosF16 = [&](const std::string& name, std::vector<int32_t> shape) {
        w.f16Tensor(name, shape, std::vector<uint16_t>(count(shape), 0));
    };
    // Attention projections are zero, so attention adds nothing to the residual stream.
    auto block = [&](const std::string& prefix, bool cross) {
        filledF32(prefix + "mlp_ln.weight", {n}, 1.0f);
        zerosF32(prefix + "mlp_ln.bias", {n});
        if (cross) { // the decoder's MLP carries the script
            w.f16Tensor(prefix + "mlp.0.weight", {n, hidden}, half(w1));
            w.f32Tensor(prefix + "mlp.0.bias", {hidden}, b1);
            w.f16Tensor(prefix + "mlp.2.weight", {hidden, n}, half(w2));
        } else {
            zerosF16(prefix + "mlp.0.weight", {n, hidden});
            zerosF32(prefix + "mlp.0.bias", {hidden});
            zerosF16(prefix + "mlp.2.weight", {hidden, n});
        }
        zerosF32(prefix + "mlp.2.bias", {n});
        for (const std::string& attn : cross ? std::vector<std::string>{"attn", "cross_attn"} : std::vector<std::string>{"attn"}) {
            filledF32(prefix + attn + "_ln.weight", {n}, 1.0f);
            zerosF32(prefix + attn + "_ln.bias", {n});
            zerosF16(prefix + attn + ".query.weight", {n, n});
            zerosF32(prefix + attn + ".query.bias", {n});
            zerosF16(prefix + attn + ".key.weight", {n, n});
            zerosF16(prefix + attn + ".value.weight", {n, n});
            zerosF32(prefix + attn + ".value.bias", {n});
            zerosF16(prefix + attn + ".out.weight", {n, n});
            zerosF32(prefix + attn + ".out.bias", {n});
        }
    };

    zerosF32("encoder.positional_embedding", {n, kAudioCtx});
    zerosF16("encoder.conv1.weight", {3, kMels, n});
    zerosF32("encoder.conv1.bias", {1, n});
    zerosF16("encoder.conv2.weight", {3, n, n});
    zerosF32("encoder.conv2.bias", {1, n});
    filledF32("encoder.ln_post.weight", {n}, 1.0f);
    zerosF32("encoder.ln_post.bias", {n});
    block("encoder.blocks.0.", false);

    zerosF32("decoder.positional_embedding", {n, kTextCtx}); // the script does not depend on positions
    w.f16Tensor("decoder.token_embedding.weight", {n, nVocab}, teHalf);
    filledF32("decoder.ln.weight", {n}, kGain);
    zerosF32("decoder.ln.bias", {n});
    block("decoder.blocks.0.", true);

    if (!w.finish()) return std::unexpected("cannot write " + path);
    return {};
}

} // namespace norvelin::testmodel
