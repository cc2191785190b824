/*
 * Binds whisper.cpp for transcription and language detection. Each call first checks the model
 * file with inspectWhisperModelFile, then loads a fresh context through loadWhisperContext.
 * ContextHandle frees that context on every return path, so no whisper state is shared between
 * calls or threads. transcribe runs whisper_full over the samples, padded when short, and turns
 * the raw segments into subtitles with makeSubtitleSegments. detectLanguage runs the mel and
 * language-detection steps on at most the first 30 seconds. Stop tokens are checked before loading
 * and after each long step.
 */
#include "transcription/WhisperService.h"

#include "foundation/SchedulingPolicy.h"
#include "transcription/WhisperModelFile.h"

#include <whisper.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

namespace norvelin {

namespace {

using ContextHandle = std::unique_ptr<whisper_context, decltype(&whisper_free)>;

// The body runs at most once per process, even when services are built on several threads. The
// environment variable is set only when it is empty, so a value the user already set is kept.
void quietLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // whisper.cpp and ggml print every load and run step to stderr; the panel shows our own errors.
        whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
        // A failed ggml assertion otherwise forks gdb to print a backtrace, which can hang for ever.
        if (qEnvironmentVariableIsEmpty("GGML_NO_BACKTRACE")) qputenv("GGML_NO_BACKTRACE", "1");
    });
}

// data is the std::stop_token that transcribe passes as user data. It is valid only while
// whisper_full runs inside that call.
bool stopRequested(void* data) { return static_cast<const std::stop_token*>(data)->stop_requested(); }

} // namespace

QList<SubtitleSegment> makeSubtitleSegments(const std::vector<RawWhisperSegment>& raw, bool filterNonSpeech,
                                            float noSpeechThreshold, double audioSeconds) {
    QList<SubtitleSegment> segments;
    const double limit = std::max(0.0, audioSeconds);
    for (const RawWhisperSegment& s : raw) {
        // Equal to the threshold keeps the segment.
        if (filterNonSpeech && s.noSpeechProbability > noSpeechThreshold) continue;
        // A fresh decoder is made per segment, so an incomplete UTF-8 sequence at the end of one
        // segment cannot carry over into the next.
        QStringDecoder utf8(QStringDecoder::Utf8); // invalid sequences become U+FFFD
        const QString text = QString(utf8(s.text)).trimmed();
        if (text.isEmpty()) continue;
        // Times are in hundredths of a second, so t0 = 150 becomes 1.5 s. With 10 s of audio, t0 =
        // -5 and t1 = 1200 become start 0 and end 10.
        const double start = std::clamp(double(s.t0) / 100.0, 0.0, limit);
        // std::clamp needs its lower bound not above its upper bound. That holds because start was
        // already clamped to limit, and limit was floored at 0 above for the same reason.
        const double end = std::clamp(double(s.t1) / 100.0, start, limit);
        segments.append(SubtitleSegment{start, end, text});
    }
    return segments;
}

WhisperService::WhisperService(QString modelPath) : m_modelPath(std::move(modelPath)) {
    quietLibrary();
    // An empty path means the default lookup, resolved once at construction, so later changes to
    // the environment are not seen by this instance.
    if (m_modelPath.isEmpty()) m_modelPath = defaultModelPath();
}

// Built on first use with the default model path, and C++ makes this static initialization
// thread-safe.
const WhisperService& WhisperService::shared() {
    static const WhisperService instance;
    return instance;
}

// The environment variable wins even when it names no existing file. Otherwise the first existing
// candidate is returned, or the first candidate when neither exists, so a modelNotFound error
// points at the bundled location.
QString WhisperService::defaultModelPath() {
    const QString fromEnvironment = qEnvironmentVariable(modelEnvironmentVariable);
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    const QString appDir = QCoreApplication::applicationDirPath();
    const QStringList candidates{appDir + QStringLiteral("/resources/models/ggml-small.bin"),
                                 appDir + QStringLiteral("/../share/norvelin/models/ggml-small.bin")};
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    return QDir::cleanPath(candidates.first());
}

std::expected<whisper_context*, WhisperError> WhisperService::loadWhisperContext() const {
    // A missing path and a failed inspection both map to modelNotFound, and the detailed reason
    // from the inspection is dropped here.
    if (m_modelPath.isEmpty() || !QFileInfo(m_modelPath).isFile()) return std::unexpected(WhisperError::modelNotFound);
    // whisper.cpp trusts the file: a truncated one can load as an empty model and crash later.
    if (!inspectWhisperModelFile(m_modelPath)) return std::unexpected(WhisperError::modelNotFound);

    whisper_context_params params{};
    // The build is CPU-only (no GPU backend is compiled in), so use_gpu has no effect here.
    params.use_gpu = true;
    params.flash_attn = true;
    whisper_context* context = nullptr;
    // An exception thrown by whisper.cpp while loading becomes a null context, which callers see
    // as modelNotFound.
    try {
        context = whisper_init_from_file_with_params(QFile::encodeName(m_modelPath).constData(), params);
    } catch (...) {
        context = nullptr;
    }
    if (!context) return std::unexpected(WhisperError::modelNotFound);
    return context;
}

// Short input is copied and zero-filled up to minimumSamples, so 4000 samples become 16000 with
// the last 12000 silent. Longer input is copied unchanged.
std::vector<float> WhisperService::paddedSamples(std::span<const float> samples) {
    std::vector<float> out(samples.begin(), samples.end());
    if (qsizetype(out.size()) < minimumSamples) out.resize(size_t(minimumSamples), 0.0f);
    return out;
}

std::expected<QList<SubtitleSegment>, WhisperError> WhisperService::transcribe(std::span<const float> samples,
                                                                               const QString& language,
                                                                               bool filterNonSpeech,
                                                                               float noSpeechThreshold,
                                                                               std::stop_token stop) const {
    // Checked before loading, so a run that is already cancelled skips the model load entirely.
    if (stop.stop_requested()) return std::unexpected(WhisperError::cancelled);
    // The threads whisper.cpp starts for each step take the caller's policy: background work, whoever calls.
    const SchedulingPolicyScope background(SchedulingPolicy::batch);
    auto loaded = loadWhisperContext();
    if (!loaded) return std::unexpected(loaded.error());
    // Owning the context from here means it is freed on every return below, including the early
    // ones.
    ContextHandle context(*loaded, &whisper_free);

    // whisper.cpp counts samples in a signed 32-bit integer.
    if (samples.size() >= size_t(INT_MAX)) return std::unexpected(WhisperError::noDataResult);
    // Empty input still loads the model first, so a missing model reports modelNotFound even when
    // there are no samples.
    if (samples.empty()) return QList<SubtitleSegment>{};
    std::vector<float> padded;
    std::span<const float> input = samples;
    // Only short input is copied. Otherwise input points straight at the caller's buffer.
    if (qsizetype(samples.size()) < minimumSamples) {
        padded = paddedSamples(samples);
        input = padded;
    }

    // params.language points into this array, so the array must stay alive until whisper_full
    // returns.
    const QByteArray languageCode = language.toUtf8();
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.translate = false;
    params.no_context = true;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.token_timestamps = false;
    params.language = languageCode.constData();
    params.detect_language = false;
    // Non-speech suppression and the threshold go to whisper.cpp here. makeSubtitleSegments also
    // filters each segment by its no-speech probability.
    params.suppress_nst = filterNonSpeech;
    params.no_speech_thold = noSpeechThreshold;
    // Checked between ggml computations: a cancelled run stops well before the next segment.
    params.abort_callback = &stopRequested;
    params.abort_callback_user_data = &stop;

    // An exception from whisper_full counts as a failed run, the same as a non-zero result.
    int result = -1;
    try {
        result = whisper_full(context.get(), params, input.data(), int(input.size()));
    } catch (...) {
        result = -1;
    }
    // Tested before the result, so a run that the abort callback ended reports cancelled rather
    // than noDataResult.
    if (stop.stop_requested()) return std::unexpected(WhisperError::cancelled);
    if (result != 0) return std::unexpected(WhisperError::noDataResult);

    std::vector<RawWhisperSegment> raw;
    const int count = whisper_full_n_segments(context.get());
    raw.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        raw.push_back({whisper_full_get_segment_t0(context.get(), i), whisper_full_get_segment_t1(context.get(), i),
                       QByteArray(whisper_full_get_segment_text(context.get(), i)),
                       whisper_full_get_segment_no_speech_prob(context.get(), i)});
    }
    // The duration comes from the unpadded samples, so the added silence never extends subtitle
    // times. For example, 4000 samples give a limit of 0.25 s.
    return makeSubtitleSegments(raw, filterNonSpeech, noSpeechThreshold, double(samples.size()) / detectSampleRate);
}

std::expected<QString, WhisperError> WhisperService::detectLanguage(std::span<const float> samples,
                                                                    std::stop_token stop) const {
    if (stop.stop_requested()) return std::unexpected(WhisperError::cancelled);
    const SchedulingPolicyScope background(SchedulingPolicy::batch); // as in transcribe
    auto loaded = loadWhisperContext();
    if (!loaded) return std::unexpected(loaded.error());
    ContextHandle context(*loaded, &whisper_free);

    // An English-only model has no language tokens: its answer would be noise.
    if (!whisper_is_multilingual(context.get())) return std::unexpected(WhisperError::languageDetectionFailed);
    // At most 30 s of 16 kHz audio, which is 480000 samples, is examined, and shorter input is
    // padded up to one second.
    const size_t limit = size_t(detectSampleRate) * size_t(detectMaxSeconds);
    const std::span<const float> head = samples.first(std::min(samples.size(), limit));
    if (head.empty()) return std::unexpected(WhisperError::languageDetectionFailed);
    const std::vector<float> input = paddedSamples(head);

    // Both steps use the same fixed thread count. whisper_pcm_to_mel fills the context's
    // spectrogram, which whisper_lang_auto_detect then reads from offset 0.
    constexpr int threads = 4;
    // An exception from either step becomes languageDetectionFailed. The stop checks between the
    // steps let a cancellation take precedence over their results.
    try {
        if (whisper_pcm_to_mel(context.get(), input.data(), int(input.size()), threads) != 0)
            return std::unexpected(WhisperError::languageDetectionFailed);
        if (stop.stop_requested()) return std::unexpected(WhisperError::cancelled);
        // One slot for each language id from 0 through whisper_lang_max_id(), for whisper.cpp to
        // fill.
        std::vector<float> probabilities(size_t(whisper_lang_max_id() + 1), 0.0f);
        const int id = whisper_lang_auto_detect(context.get(), 0, threads, probabilities.data());
        if (stop.stop_requested()) return std::unexpected(WhisperError::cancelled);
        if (id < 0) return std::unexpected(WhisperError::languageDetectionFailed);
        const char* code = whisper_lang_str(id);
        if (!code) return std::unexpected(WhisperError::languageDetectionFailed);
        return QString::fromUtf8(code);
    } catch (...) {
        return std::unexpected(WhisperError::languageDetectionFailed);
    }
}

// Answers from the file alone, without creating a context, so it cannot notice a file that
// whisper.cpp would refuse while loading.
std::expected<bool, WhisperError> WhisperService::supportsLanguageDetection() const {
    if (m_modelPath.isEmpty() || !QFileInfo(m_modelPath).isFile()) return std::unexpected(WhisperError::modelNotFound);
    const auto info = inspectWhisperModelFile(m_modelPath);
    if (!info) return std::unexpected(WhisperError::modelNotFound);
    return info->multilingual;
}

} // namespace norvelin
