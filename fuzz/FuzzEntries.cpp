/*
 * Each entry takes raw fuzz bytes, decodes them as SRT, ASS, or a JSON group, document, appearance
 * or override, and quietly returns 0 when decoding fails. A decoded value is pushed through a JSON
 * store-and-reread round trip, the encoders, burn-in script and style-line generation, and checks
 * such as idempotent sanitising. A broken rule prints its name and aborts, which the fuzzer or the
 * corpus replay reports as a crash.
 */
#include "FuzzEntries.h"

#include "formats/ASSCodec.h"
#include "formats/BurnInScript.h"
#include "formats/SRTCodec.h"
#include "model/CaptionAppearanceOverride.h"
#include "model/SubtitleGroup.h"

#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>

namespace norvelin::fuzz {
namespace {

QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Whatever was read must be stored and read back: a record that cannot be read again would
// make the whole session archive unreadable.
template <class T>
T storedAndReadBack(const T& value, const char* what) {
    // Goes through compact JSON text and parses it again, so the round trip passes through bytes
    // as a saved file would.
    const QByteArray text = QJsonDocument(value.toJson()).toJson(QJsonDocument::Compact);
    auto again = T::fromJson(QJsonDocument::fromJson(text).object());
    if (!again) fail(what);
    return *again;
}

void exerciseDocument(const SubtitleDocument& doc) {
    storedAndReadBack(doc, "document JSON");
    SubtitleGroup group;
    group.document = doc;
    storedAndReadBack(group, "group JSON");
    (void)makeBurnInScript(group, 1920, 1080);
    if (!ASSCodec().encode(doc)) {
        // Decoded text is always valid Unicode, so it always encodes.
        fail("ASS encode of decoded text");
    }
    if (!SRTCodec().encode(doc)) fail("SRT encode of decoded text");
}

// ok is true only for input that parses without error and has an object at the top; arrays and
// scalars are rejected.
QJsonObject jsonObject(const uint8_t* data, size_t size, bool* ok) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes(data, size), &error);
    *ok = error.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

} // namespace

int srtDecode(const uint8_t* data, size_t size) {
    auto doc = SRTCodec().decode(bytes(data, size));
    if (doc) exerciseDocument(*doc);
    return 0;
}

int assDecode(const uint8_t* data, size_t size) {
    auto doc = ASSCodec().decode(bytes(data, size));
    if (!doc) return 0;
    exerciseDocument(*doc);
    // The encode result is dereferenced unchecked because exerciseDocument has already aborted if
    // encoding failed.
    if (!ASSCodec().decode(*ASSCodec().encode(*doc))) fail("the ASS encoder writes text the decoder reads");
    return 0;
}

int groupJson(const uint8_t* data, size_t size) {
    bool ok = false;
    const QJsonObject object = jsonObject(data, size, &ok);
    if (!ok) return 0;
    auto group = SubtitleGroup::fromJson(object);
    if (!group) return 0;
    const SubtitleGroup again = storedAndReadBack(*group, "group JSON");
    // The reread group's default style must equal the one first read.
    if (again.defaultStyle != group->defaultStyle) fail("a read group look is stable");
    (void)makeBurnInScript(*group, 640, 360);
    return 0;
}

int documentJson(const uint8_t* data, size_t size) {
    bool ok = false;
    const QJsonObject object = jsonObject(data, size, &ok);
    if (!ok) return 0;
    if (auto doc = SubtitleDocument::fromJson(object)) {
        storedAndReadBack(*doc, "document JSON");
        (void)ASSCodec().encode(*doc);
        (void)SRTCodec().encode(*doc);
    }
    return 0;
}

int lookJson(const uint8_t* data, size_t size) {
    bool ok = false;
    const QJsonObject object = jsonObject(data, size, &ok);
    if (!ok) return 0;
    const CaptionAppearance& d = CaptionAppearance::defaultAppearance();
    if (auto look = CaptionAppearance::fromJson(object)) {
        storedAndReadBack(*look, "look JSON");
        const CaptionAppearance clean = look->sanitized(d);
        // Sanitising a sanitised look must change nothing.
        if (clean.sanitized(d) != clean) fail("sanitising is idempotent");
        (void)burnin::assStyleLine(QStringLiteral("S"), CaptionAppearance::resolved(*look, std::nullopt), 1920, 1080);
    }
    // The same object is tried as a look and as an override; either, both or neither may decode.
    if (auto override = CaptionAppearanceOverride::fromJson(object)) {
        storedAndReadBack(*override, "override JSON");
        const CaptionAppearance r = CaptionAppearance::resolved(d, *override);
        (void)burnin::assStyleLine(QStringLiteral("S"), r, 1920, 1080);
        (void)burnin::appearanceKey(r);
    }
    return 0;
}

} // namespace norvelin::fuzz
