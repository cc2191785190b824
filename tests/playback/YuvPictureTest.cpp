// The player's own Y'CbCr conversion, layout by layout, against ffmpeg's reading of the same samples.
#include "ColourPatches.h"
#include "playback/module/YuvPicture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace norvelin;
using namespace norvelin::playback;
using namespace norvelin::test;

namespace {

// 64 by 16 keeps both sides even, so the half-width and half-height chroma planes of the 4:2:0 and
// 4:2:2 cases come out whole: 32 by 8 samples for 4:2:0.
const QSize kSize(64, 16);

// Tightly packed planes of a raw picture of kSize in the ffmpeg pixel format.
struct RawLayout {
    const char* pixelFormat;
    YuvLayout layout;
    // Bytes per row of each plane. A 0 marks a plane the layout lacks, and pictureOver stops at
    // the first 0.
    std::array<int, 3> strides;
    std::array<int, 3> heights;
};

// Points the picture's planes into the bytes without copying them, each plane starting where the
// one before ends. For yuv420p at 64x16, Y starts at 0, Cb at 1024 and Cr at 1024 + 32*8 = 1280.
// The bytes must therefore outlive the picture.
YuvPicture pictureOver(const QByteArray& bytes, const RawLayout& raw) {
    YuvPicture picture;
    picture.layout = raw.layout;
    picture.size = kSize;
    const uchar* at = reinterpret_cast<const uchar*>(bytes.constData());
    for (size_t plane = 0; plane < 3 && raw.strides[plane] > 0; ++plane) {
        picture.planes[plane] = at;
        picture.strides[plane] = raw.strides[plane];
        at += qsizetype(raw.strides[plane]) * raw.heights[plane];
    }
    return picture;
}

// The patches as ffmpeg stores them in the pixel format, with the matrix and range.
QByteArray rawPatches(const char* pixelFormat, const QString& matrix, const QString& range) {
    // Every call writes this same file, which the test then hands to ffmpeg for its reference
    // reading.
    const QString path = QDir(sandboxRoot()).filePath(QStringLiteral("patches.raw"));
    QString error;
    // The scale filter sets the output matrix and range before format converts to the pixel
    // format, so the stored samples carry both.
    const QString filter =
        QStringLiteral("scale=out_color_matrix=%1:out_range=%2,format=%3").arg(matrix, range, QLatin1String(pixelFormat));
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", patchesSource(kSize), "-frames:v", "1", "-vf", filter, "-f", "rawvideo", path},
                          &error))
        << error.toStdString();
    return readAll(path);
}

// AYUV, which ffmpeg does not write: interleaved from its 4:4:4 planes.
QByteArray ayuvFrom444(const QByteArray& planar) {
    // Writes alpha 0xff, then Y, Cb and Cr for each pixel, taken from the three planes that follow
    // each other in the input. A 4:4:4 input at 64x16 holds 3 * 1024 bytes and gives 4096. An
    // input of any other size leaves the result all zero bytes.
    const qsizetype pixels = qsizetype(kSize.width()) * kSize.height();
    QByteArray packed(pixels * 4, '\0');
    for (qsizetype i = 0; i < pixels && planar.size() == 3 * pixels; ++i) {
        packed[4 * i] = char(0xff);
        packed[4 * i + 1] = planar[i];
        packed[4 * i + 2] = planar[pixels + i];
        packed[4 * i + 3] = planar[2 * pixels + i];
    }
    return packed;
}

} // namespace

TEST(YuvPicture, EachLayoutShowsTheColoursFfmpegReadsWithTheSameMatrixAndRange) {
    const int w = kSize.width(), h = kSize.height();
    struct Case {
        RawLayout raw;
        YuvMatrix matrix;
        const char* matrixName; // as ffmpeg's scale filter names it
        bool fullRange;
    };
    // In 4:2:0 planar, the Cb and Cr rows are half as wide and half as many as the luma rows.
    const RawLayout i420{"yuv420p", YuvLayout::Planar420, {w, w / 2, w / 2}, {h, h / 2, h / 2}};
    // The p010le and p016le rows share one layout: two bytes per sample, a luma plane, then one
    // interleaved chroma plane at half height. ffmpeg stores the yuv444p row as planar 4:4:4, and
    // ayuvFrom444 interleaves it into AYUV, while the reference still reads the planar file.
    const Case cases[] = {
        {i420, YuvMatrix::BT601, "bt601", false},
        {i420, YuvMatrix::BT709, "bt709", false},
        {i420, YuvMatrix::BT709, "bt709", true},
        {i420, YuvMatrix::BT601, "bt601", true},
        {i420, YuvMatrix::BT2020, "bt2020", false},
        {{"yuv420p10le", YuvLayout::Planar420Wide, {2 * w, w, w}, {h, h / 2, h / 2}}, YuvMatrix::BT709, "bt709", false},
        {{"yuv422p", YuvLayout::Planar422, {w, w / 2, w / 2}, {h, h, h}}, YuvMatrix::BT709, "bt709", false},
        {{"nv12", YuvLayout::SemiPlanar420, {w, w, 0}, {h, h / 2, 0}}, YuvMatrix::BT709, "bt709", false},
        {{"nv21", YuvLayout::SemiPlanar420CrCb, {w, w, 0}, {h, h / 2, 0}}, YuvMatrix::BT601, "bt601", true},
        {{"p010le", YuvLayout::SemiPlanar420Wide, {2 * w, 2 * w, 0}, {h, h / 2, 0}}, YuvMatrix::BT709, "bt709", false},
        {{"p016le", YuvLayout::SemiPlanar420Wide, {2 * w, 2 * w, 0}, {h, h / 2, 0}}, YuvMatrix::BT2020, "bt2020", true},
        {{"uyvy422", YuvLayout::PackedUyvy, {2 * w, 0, 0}, {h, 0, 0}}, YuvMatrix::BT709, "bt709", false},
        {{"yuyv422", YuvLayout::PackedYuyv, {2 * w, 0, 0}, {h, 0, 0}}, YuvMatrix::BT601, "bt601", false},
        {{"yuv444p", YuvLayout::PackedAyuv, {4 * w, 0, 0}, {h, 0, 0}}, YuvMatrix::BT709, "bt709", false},
    };
    for (const Case& c : cases) {
        const QString range = QLatin1String(c.fullRange ? "pc" : "tv");
        SCOPED_TRACE(std::string(c.raw.pixelFormat) + " " + c.matrixName + " " + range.toStdString());
        const QByteArray stored = rawPatches(c.raw.pixelFormat, QLatin1String(c.matrixName), range);
        // This is the file rawPatches just wrote, so the reference and the conversion start from
        // the same samples.
        const QString rawPath = QDir(sandboxRoot()).filePath(QStringLiteral("patches.raw"));
        const QImage reference = ffmpegReading({"-f", "rawvideo", "-pix_fmt", QLatin1String(c.raw.pixelFormat), "-s",
                                                QStringLiteral("%1x%2").arg(w).arg(h), "-i", rawPath},
                                               kSize, QLatin1String(c.matrixName), range);
        ASSERT_FALSE(reference.isNull());
        const QByteArray bytes = c.raw.layout == YuvLayout::PackedAyuv ? ayuvFrom444(stored) : stored;
        YuvPicture picture = pictureOver(bytes, c.raw);
        // Matrix and range are set to those rawPatches wrote with, so both sides read the samples
        // the same way.
        picture.matrix = c.matrix;
        picture.fullRange = c.fullRange;
        const QImage shown = toImage(picture);
        ASSERT_FALSE(shown.isNull());
        expectPatchesMatch(shown, reference, 2);
    }
}

TEST(YuvPicture, APictureThatDoesNotSayIsReadAsBt709FromHdWidthOrAboveFiveHundredAndSeventySixLines) {
    // The rule as traced: BT709 from width 1280 or height above 576. So 1279x576 stays BT601,
    // while 1280x544, 720x577 and the upright 1080x1920 turn BT709.
    const std::pair<QSize, YuvMatrix> cases[] = {
        {{320, 240}, YuvMatrix::BT601},   {{640, 480}, YuvMatrix::BT601},   {{720, 576}, YuvMatrix::BT601},
        {{1024, 576}, YuvMatrix::BT601},  {{1279, 576}, YuvMatrix::BT601},  {{1280, 544}, YuvMatrix::BT709},
        {{1920, 800}, YuvMatrix::BT709},  {{720, 577}, YuvMatrix::BT709},   {{1280, 720}, YuvMatrix::BT709},
        {{1920, 1080}, YuvMatrix::BT709}, {{3840, 2160}, YuvMatrix::BT709}, {{1080, 1920}, YuvMatrix::BT709}};
    for (const auto& [size, matrix] : cases)
        EXPECT_EQ(untaggedMatrix(size), matrix) << size.width() << "x" << size.height();
}

// A semi-planar picture needs its second plane. With only luma set, and again with an empty size,
// the conversion gives a null image.
TEST(YuvPicture, APictureWithoutItsPlanesGivesNoImage) {
    YuvPicture picture;
    picture.layout = YuvLayout::SemiPlanar420;
    picture.size = kSize;
    const QByteArray luma(kSize.width() * kSize.height(), '\x50');
    picture.planes[0] = reinterpret_cast<const uchar*>(luma.constData());
    picture.strides[0] = kSize.width();
    EXPECT_TRUE(toImage(picture).isNull()); // the chroma plane is missing
    picture.size = QSize();
    EXPECT_TRUE(toImage(picture).isNull());
}
