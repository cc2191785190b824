// Phone videos are stored as a landscape picture with a turn in their display matrix: the player's
// pictures come upright, as ffmpeg (which applies the matrix) reads them, at each quarter turn.
#include "ColourPatches.h"
#include "playback/MediaPlayer.h"
#include "support/TestEnvironment.h"

#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUrl>

#include <string>

using namespace norvelin;
using namespace norvelin::test;

namespace {

// Of a picture with one red corner on blue: the corner the red is in, by the colours near each.
std::string redCorner(const QImage& image) {
    const int dx = image.width() / 10, dy = image.height() / 10;
    const struct {
        const char* name;
        QPoint at;
    } corners[] = {{"top-left", {dx, dy}},
                   {"top-right", {image.width() - 1 - dx, dy}},
                   {"bottom-left", {dx, image.height() - 1 - dy}},
                   {"bottom-right", {image.width() - 1 - dx, image.height() - 1 - dy}}};
    QStringList red;
    for (const auto& corner : corners) {
        const QRgb p = image.pixel(corner.at);
        if (qRed(p) > 150 && qBlue(p) < 100) red << QLatin1String(corner.name);
    }
    return red.join(QLatin1Char(',')).toStdString();
}

std::string sizeText(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

} // namespace

TEST(PlayerTurns, PicturesComeUprightAtEachQuarterTurnAndFitTheLimitUpright) {
    const QString plain = QDir(sandboxRoot()).filePath(QStringLiteral("plain.mp4"));
    QString error;
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=blue:s=640x360:r=10:d=0.5,drawbox=x=0:y=0:w=160:h=90:color=red:t=fill",
                           "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", plain},
                          &error))
        << error.toStdString();
    struct Case {
        const char* rotate; // the tag phones' files are written with by ffmpeg
        QSize upright;
        const char* corner; // where ffmpeg shows the red corner
    };
    const Case cases[] = {{"0", {640, 360}, "top-left"},
                          {"90", {360, 640}, "bottom-left"},
                          {"180", {640, 360}, "bottom-right"},
                          {"270", {360, 640}, "top-right"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        const QString video = QDir(sandboxRoot()).filePath(QStringLiteral("turned-%1.mp4").arg(QLatin1String(c.rotate)));
        ASSERT_TRUE(runFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", QStringLiteral("rotate=") + QLatin1String(c.rotate),
                               video},
                              &error))
            << error.toStdString();
        const QImage reference = ffmpegReading({"-i", video}, c.upright, QStringLiteral("bt601"), QStringLiteral("tv"));
        ASSERT_FALSE(reference.isNull());
        ASSERT_EQ(redCorner(reference), c.corner) << "ffmpeg's reading";

        for (const QSize limit : {QSize(), c.upright / 2}) {
            SCOPED_TRACE(limit.isEmpty() ? "full size" : "half size");
            MediaPlayer player;
            ASSERT_TRUE(player.isAvailable()) << player.loadError().toStdString();
            player.setFrameSizeLimit(limit);
            player.setSource(QUrl::fromLocalFile(video));
            player.pause(); // shows the first picture
            ASSERT_TRUE(waitFor([&] { return !player.lastFrame().isNull(); })) << "no picture";
            const QImage shown = player.lastFrame();
            EXPECT_EQ(sizeText(shown.size()), sizeText(limit.isEmpty() ? c.upright : limit));
            EXPECT_EQ(redCorner(shown), c.corner);
        }
    }
}
