// The player's conversion straight to the shown size, layout by layout, against ffmpeg's reading of the
// same samples at full size: the patches' centres keep their colours at any size.
#include "ColourPatches.h"
#include "playback/module/PictureScaler.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>

using namespace norvelin;
using namespace norvelin::playback;
using namespace norvelin::test;

namespace {

// A raw picture's tightly packed planes: bytes per line and lines, per plane, for a picture's size.
struct RawLayout {
    const char* pixelFormat; // as ffmpeg names it
    YuvLayout layout;
    int lumaBytes, chromaBytes; // bytes per pixel of the first plane, per chroma sample of the others
    int chromaPlanes;           // 0 (packed), 1 (interleaved) or 2
    bool halfHeight;            // chroma every other line
};

const RawLayout kLayouts[] = {
    {"yuv420p", YuvLayout::Planar420, 1, 1, 2, true},         {"yuv420p10le", YuvLayout::Planar420Wide, 2, 2, 2, true},
    {"yuv422p", YuvLayout::Planar422, 1, 1, 2, false},        {"nv12", YuvLayout::SemiPlanar420, 1, 2, 1, true},
    {"nv21", YuvLayout::SemiPlanar420CrCb, 1, 2, 1, true},    {"p010le", YuvLayout::SemiPlanar420Wide, 2, 4, 1, true},
    {"uyvy422", YuvLayout::PackedUyvy, 2, 0, 0, false},       {"yuyv422", YuvLayout::PackedYuyv, 2, 0, 0, false},
};

YuvPicture pictureOver(const QByteArray& bytes, const RawLayout& raw, QSize size) {
    YuvPicture picture;
    picture.layout = raw.layout;
    picture.size = size;
    const uchar* at = reinterpret_cast<const uchar*>(bytes.constData());
    picture.planes[0] = at;
    picture.strides[0] = size.width() * raw.lumaBytes;
    at += qsizetype(picture.strides[0]) * size.height();
    const int chromaLines = raw.halfHeight ? size.height() / 2 : size.height();
    for (int plane = 1; plane <= raw.chromaPlanes; ++plane) {
        picture.planes[size_t(plane)] = at;
        picture.strides[size_t(plane)] = size.width() / 2 * raw.chromaBytes;
        at += qsizetype(picture.strides[size_t(plane)]) * chromaLines;
    }
    return picture;
}

struct Stored {
    QByteArray bytes;
    QImage reference; // ffmpeg's reading at full size
};

// The patches as ffmpeg stores them in the layout, with the matrix and range, and ffmpeg's reading of them.
Stored storedPatches(const RawLayout& raw, QSize size, const QString& matrix, const QString& range) {
    const QString path = QDir(sandboxRoot()).filePath(QStringLiteral("scaler-patches.raw"));
    const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    QString error;
    const QString filter =
        QStringLiteral("scale=out_color_matrix=%1:out_range=%2,format=%3").arg(matrix, range, QLatin1String(raw.pixelFormat));
    EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", patchesSource(size), "-frames:v", "1", "-vf", filter, "-f", "rawvideo", path},
                          &error))
        << error.toStdString();
    Stored stored{readAll(path), {}};
    stored.reference = ffmpegReading({"-f", "rawvideo", "-pix_fmt", QLatin1String(raw.pixelFormat), "-s", sizeText, "-i", path},
                                     size, matrix, range);
    return stored;
}

// Each patch's centre where it is shown against its centre in the full-size reference.
void expectShownPatchesMatch(const QImage& shown, const QImage& reference, int tolerance) {
    for (int patch = 0; patch < kPatchCount; ++patch) {
        const QRgb a = shown.pixel(patchCentre(shown.size(), patch)), b = reference.pixel(patchCentre(reference.size(), patch));
        const int off = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        EXPECT_LE(off, tolerance) << "patch " << kPatchColours[patch] << ": shown " << rgbText(a) << ", ffmpeg " << rgbText(b);
    }
}

} // namespace

TEST(PictureScaler, EachLayoutShowsTheColoursFfmpegReadsAtFullAndAtShownSize) {
    const QSize size(256, 64);
    struct Colours {
        YuvMatrix matrix;
        const char* matrixName; // as ffmpeg's scale filter names it
        bool fullRange;
    };
    // Every matrix and both ranges, spread over the layouts (one reading per layout keeps ffmpeg's runs few).
    const Colours colours[] = {{YuvMatrix::BT601, "bt601", false}, {YuvMatrix::BT709, "bt709", true},
                               {YuvMatrix::BT2020, "bt2020", false}, {YuvMatrix::BT709, "bt709", false}};
    // Full size, half size, and a size no whole factor makes.
    const QSize shownSizes[] = {size, {128, 32}, {100, 25}};
    for (size_t i = 0; i < std::size(kLayouts); ++i) {
        const RawLayout& raw = kLayouts[i];
        const Colours& c = colours[i % std::size(colours)];
        const QString range = QLatin1String(c.fullRange ? "pc" : "tv");
        SCOPED_TRACE(std::string(raw.pixelFormat) + " " + c.matrixName + " " + range.toStdString());
        const Stored stored = storedPatches(raw, size, QLatin1String(c.matrixName), range);
        ASSERT_FALSE(stored.reference.isNull());
        YuvPicture picture = pictureOver(stored.bytes, raw, size);
        picture.matrix = c.matrix;
        picture.fullRange = c.fullRange;
        PictureScaler scaler; // one for every size: a change of size sets it up again
        for (const QSize shown : shownSizes) {
            SCOPED_TRACE(std::to_string(shown.width()) + "x" + std::to_string(shown.height()));
            const QImage image = scaler.convert(picture, shown);
            ASSERT_EQ(image.size(), shown);
            expectShownPatchesMatch(image, stored.reference, 2);
        }
    }
}

// A 4K picture is shared out among threads; each band keeps the colours and the picture is whole.
TEST(PictureScaler, APictureSharedOutAmongThreadsIsWholeAndExact) {
    const QSize size(3840, 2160), shown(960, 540);
    ASSERT_GT(PictureScaler::threadsFor(size), 1);
    const Stored stored = storedPatches(kLayouts[0], size, QStringLiteral("bt709"), QStringLiteral("tv"));
    ASSERT_FALSE(stored.reference.isNull());
    YuvPicture picture = pictureOver(stored.bytes, kLayouts[0], size);
    picture.matrix = YuvMatrix::BT709;
    PictureScaler scaler;
    const QImage image = scaler.convert(picture, shown);
    ASSERT_EQ(image.size(), shown);
    // Every band of lines, top to bottom, at each patch's centre across.
    for (int y = 2; y < shown.height(); y += shown.height() / 16) {
        SCOPED_TRACE("line " + std::to_string(y));
        for (int patch = 0; patch < kPatchCount; ++patch) {
            const QRgb a = image.pixel(patchCentre(shown, patch).x(), y);
            const QRgb b = stored.reference.pixel(patchCentre(size, patch).x(), y * size.height() / shown.height());
            EXPECT_LE(std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}), 2)
                << "patch " << kPatchColours[patch] << ": shown " << rgbText(a) << ", ffmpeg " << rgbText(b);
        }
    }
}

TEST(PictureScaler, ALayoutItDoesNotReadOrAMissingPlaneGivesNoImage) {
    const QByteArray bytes(64 * 16 * 4, '\x50');
    YuvPicture picture;
    picture.size = QSize(64, 16);
    picture.layout = YuvLayout::PackedAyuv; // left to the player's own conversion
    picture.planes[0] = reinterpret_cast<const uchar*>(bytes.constData());
    picture.strides[0] = 64 * 4;
    PictureScaler scaler;
    EXPECT_TRUE(scaler.convert(picture, {}).isNull());
    picture.layout = YuvLayout::SemiPlanar420;
    EXPECT_TRUE(scaler.convert(picture, {}).isNull()); // the chroma plane is missing
}
