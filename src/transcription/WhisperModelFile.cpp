/*
 * Validates a whisper.cpp model file in the legacy ggml layout by memory-mapping it and walking it
 * front to back with a bounds-checked cursor, without reading the weight bytes.
 * inspectWhisperModelFile reads the magic and eleven header integers, then the mel filter table,
 * the vocabulary and every tensor record, and checks each against the header. expectedTensorNames
 * supplies the exact set of tensor names that the header's layer counts imply. The first failed
 * check returns an unreadable or notAModel error with a log text, and a complete walk yields the
 * vocabulary size and the multilingual flag.
 */
#include "transcription/WhisperModelFile.h"

#include <ggml.h>
#include <whisper.h>

#include <QFile>
#include <QSet>

#include <array>
#include <cstring>

namespace norvelin {

namespace {

constexpr quint32 kGgmlMagic = 0x67676d6c;
constexpr qint32 kQuantVersionFactor = 1000; // GGML_QNT_VERSION_FACTOR

// Reads the mapped file: only the pages of headers and vocabulary are touched, never the weights.
class Reader {
public:
    // m_pos starts at 0 and only moves forward. The caller must keep data mapped for as long as
    // any view returned by text() is used.
    Reader(const uchar* data, qint64 size) : m_data(data), m_size(size) {}

    bool i32(qint32& value) { return bytes(&value, sizeof value); }
    bool u32(quint32& value) { return bytes(&value, sizeof value); }
    // Each read first checks that n is non-negative and no larger than remaining(). A failed read
    // leaves m_pos unchanged and never touches memory past m_size.
    bool bytes(void* out, qint64 n) {
        if (n < 0 || remaining() < n) return false;
        std::memcpy(out, m_data + m_pos, size_t(n));
        m_pos += n;
        return true;
    }
    // Returns a view into the mapped bytes rather than a copy, so the view is valid only while the
    // mapping exists.
    bool text(QByteArrayView& out, qint64 n) {
        if (n < 0 || remaining() < n) return false;
        out = QByteArrayView(m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    bool skip(qint64 n) {
        if (n < 0 || remaining() < n) return false;
        m_pos += n;
        return true;
    }
    // Never negative, because every advance is checked against it first. The tensor loop ends when
    // it reaches exactly zero.
    qint64 remaining() const { return m_size - m_pos; }

private:
    const uchar* m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};

// Inclusive at both ends: inRange(256, 1, 256) is true.
bool inRange(qint32 v, qint32 lo, qint32 hi) { return v >= lo && v <= hi; }

// Holds eleven fixed names, the fifteen block names for each encoder layer, and those fifteen plus
// nine cross-attention names for each decoder layer. With 12 layers on each side that is 11 +
// 12*15 + 12*24 = 479 names.
QSet<QByteArray> expectedTensorNames(int audioLayers, int textLayers) {
    QSet<QByteArray> names{"encoder.positional_embedding", "encoder.conv1.weight", "encoder.conv1.bias",
                           "encoder.conv2.weight",         "encoder.conv2.bias",   "encoder.ln_post.weight",
                           "encoder.ln_post.bias",         "decoder.positional_embedding",
                           "decoder.token_embedding.weight", "decoder.ln.weight",  "decoder.ln.bias"};
    const std::array<const char*, 15> block{"mlp_ln.weight", "mlp_ln.bias", "mlp.0.weight", "mlp.0.bias",
                                            "mlp.2.weight",  "mlp.2.bias",  "attn_ln.weight", "attn_ln.bias",
                                            "attn.query.weight", "attn.query.bias", "attn.key.weight",
                                            "attn.value.weight", "attn.value.bias", "attn.out.weight",
                                            "attn.out.bias"};
    const std::array<const char*, 9> cross{"cross_attn_ln.weight", "cross_attn_ln.bias", "cross_attn.query.weight",
                                           "cross_attn.query.bias", "cross_attn.key.weight",
                                           "cross_attn.value.weight", "cross_attn.value.bias",
                                           "cross_attn.out.weight", "cross_attn.out.bias"};
    for (int i = 0; i < audioLayers; ++i)
        for (const char* n : block) names.insert("encoder.blocks." + QByteArray::number(i) + "." + n);
    for (int i = 0; i < textLayers; ++i) {
        for (const char* n : block) names.insert("decoder.blocks." + QByteArray::number(i) + "." + n);
        for (const char* n : cross) names.insert("decoder.blocks." + QByteArray::number(i) + "." + n);
    }
    return names;
}

} // namespace

QString WhisperModelFileError::description() const { return reason; }

std::expected<WhisperModelInfo, WhisperModelFileError> inspectWhisperModelFile(const QString& path) {
    using Kind = WhisperModelFileError::Kind;
    QFile file(path);
    // Unreadable errors append Qt's text for the failing open or map call, while broken ones carry
    // only the fixed reason.
    const auto unreadable = [&file](const char* what) {
        return std::unexpected(WhisperModelFileError{Kind::unreadable, QString::fromLatin1(what) + file.errorString()});
    };
    const auto broken = [](const char* what) {
        return std::unexpected(WhisperModelFileError{Kind::notAModel, QString::fromLatin1(what)});
    };
    if (!file.open(QIODevice::ReadOnly)) return unreadable("cannot open: ");
    const qint64 size = file.size();
    // A file under four bytes has no room for the magic, and an empty file could not be mapped.
    // Such files count as not a model rather than as unreadable.
    if (size < 4) return broken("not a ggml whisper model (too short)");
    // The mapping lives only as long as file, so nothing read through in may outlive this
    // function. Tensor names are copied out before they are stored.
    const uchar* data = file.map(0, size);
    if (!data) return unreadable("cannot map: ");
    Reader in(data, size);

    quint32 magic = 0;
    if (!in.u32(magic) || magic != kGgmlMagic) return broken("not a ggml whisper model (bad magic)");

    // n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer,
    // n_text_ctx, n_text_state, n_text_head, n_text_layer, n_mels, ftype
    std::array<qint32, 11> h{};
    // The eleven fields are read in order, and a file that ends inside the header fails here.
    for (qint32& v : h)
        if (!in.i32(v)) return broken("truncated header");
    const auto [nVocab, audioCtx, audioState, audioHead, audioLayers, textCtx, textState, textHead, textLayers, nMels,
                ftypeRaw] = h;
    // These ranges bound every value used later as a count or divisor, so the loops and the modulo
    // below cannot run away or divide by zero. textState has no range check of its own but must
    // equal audioState on the next line.
    if (!inRange(nVocab, 1, 1 << 20) || !inRange(audioCtx, 1, 1 << 16) || !inRange(audioState, 1, 1 << 16) ||
        !inRange(audioHead, 1, 1 << 10) || !inRange(audioLayers, 1, 256) || !inRange(textCtx, 1, 1 << 16) ||
        !inRange(textHead, 1, 1 << 10) || !inRange(textLayers, 1, 256) || !inRange(nMels, 1, 1024) || ftypeRaw < 0)
        return broken("header values out of range");
    if (textState != audioState) return broken("text and audio widths differ");
    if (audioState % audioHead != 0 || textState % textHead != 0) return broken("width not divisible by heads");
    // All-f32 weights make the encoder's convolution assert inside ggml (it needs f16 kernels).
    const qint32 ftype = ftypeRaw % kQuantVersionFactor;
    if (ftype == 0) return broken("all-f32 models are not supported by whisper.cpp's CPU encoder");

    qint32 melCount = 0, fftCount = 0;
    if (!in.i32(melCount) || !in.i32(fftCount)) return broken("truncated mel filters");
    // The table needs one row per mel band and one column per FFT bin. For example, 80 bands of
    // 201 bins make 80*201*4 = 64320 bytes to skip.
    if (melCount != nMels || fftCount != 1 + WHISPER_N_FFT / 2) return broken("unexpected mel filter shape");
    if (!in.skip(qint64(melCount) * fftCount * qint64(sizeof(float)))) return broken("truncated mel filters");

    qint32 tokenCount = 0;
    // The vocabulary may list fewer tokens than nVocab but never more. Zero tokens passes this
    // check but then fails the blank-token check below.
    if (!in.i32(tokenCount) || !inRange(tokenCount, 0, nVocab)) return broken("bad vocabulary size");
    bool hasBlank = false;
    for (qint32 i = 0; i < tokenCount; ++i) {
        quint32 length = 0;
        // Each token is a 32-bit length followed by that many bytes. Lengths above 4096 are
        // refused before any view is taken.
        if (!in.u32(length) || length > 4096) return broken("truncated vocabulary");
        QByteArrayView token;
        if (!in.text(token, length)) return broken("truncated vocabulary");
        if (token == " ") hasBlank = true;
    }
    // whisper_full looks the blank token up unconditionally and throws without it.
    if (!hasBlank) return broken("the vocabulary has no blank token");

    // From here to the end the file must hold only tensor records. Each record is dims, name
    // length and type, then dims extents, the name, and the packed data.
    const QSet<QByteArray> expected = expectedTensorNames(audioLayers, textLayers);
    QSet<QByteArray> seen;
    while (in.remaining() > 0) {
        qint32 dims = 0, nameLength = 0, type = 0;
        if (!in.i32(dims) || !in.i32(nameLength) || !in.i32(type)) return broken("truncated tensor header");
        // The type is bounded before ggml_type is formed, so the size queries below only see a
        // type index below GGML_TYPE_COUNT.
        if (!inRange(dims, 1, 4) || !inRange(nameLength, 1, 256) || !inRange(type, 0, GGML_TYPE_COUNT - 1))
            return broken("bad tensor header");
        const qint64 block = ggml_blck_size(ggml_type(type));
        const qint64 typeSize = qint64(ggml_type_size(ggml_type(type)));
        if (block <= 0 || typeSize <= 0) return broken("unsupported tensor type");
        qint64 elements = 1;
        for (qint32 d = 0; d < dims; ++d) {
            qint32 ne = 0;
            // Each extent is at most 1<<24, and the running product is checked against 1<<36 after
            // every step, so it stays far inside qint64 range.
            if (!in.i32(ne) || !inRange(ne, 1, 1 << 24)) return broken("bad tensor shape");
            elements *= ne;
            if (elements > (qint64(1) << 36)) return broken("tensor too large");
        }
        QByteArrayView name;
        if (!in.text(name, nameLength)) return broken("truncated tensor name");
        const QByteArray key = name.toByteArray();
        // A name outside the set for this header's layer counts rejects the file, and so does a
        // repeated name.
        if (!expected.contains(key)) return broken("unknown tensor name");
        if (seen.contains(key)) return broken("tensor appears twice");
        seen.insert(key);
        // Data is stored in whole blocks. With a block of 32 elements and a type size of 18 bytes,
        // 4096 elements take 128*18 = 2304 bytes; a count not divisible by the block is refused.
        if (elements % block != 0) return broken("tensor shape does not fit its type");
        if (!in.skip(elements / block * typeSize)) return broken("truncated tensor data");
    }
    // A file cut before its first tensor would load as an empty test model and crash at recognition.
    if (seen.size() != expected.size()) return broken("tensors are missing");

    // A vocabulary of 51865 or more entries is reported as multilingual, and any smaller one as
    // not multilingual.
    return WhisperModelInfo{nVocab, nVocab >= 51865};
}

} // namespace norvelin
