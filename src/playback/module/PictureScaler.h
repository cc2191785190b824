#pragma once
// A Y'CbCr picture made RGB straight at the size it is shown, by libswscale: converting a 4K picture at
// full size and scaling it down afterwards spent most of its time on pixels nobody sees. The colours are
// ffmpeg's own reading with the picture's matrix and range. Large pictures are shared out among a few
// threads. Free of the media framework: the playback module converts its frames with it, and the tests
// and the bench compile it on their own.
#include "playback/module/YuvPicture.h"

#include <QImage>
#include <QSize>

struct SwsContext;

namespace norvelin::playback {

class PictureScaler {
public:
    PictureScaler() = default;
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // The picture as RGB32 at `shown` (its own size when empty); null when libswscale does not read the
    // layout or a plane is missing. One call at a time.
    QImage convert(const YuvPicture& picture, QSize shown);

    // The threads one picture of this size is shared out among: one per 720p picture's worth of pixels,
    // up to four, so the decoder keeps processors of its own.
    static int threadsFor(QSize picture);

private:
    struct Setting {
        int format = -1;
        QSize size, shown;
        YuvMatrix matrix = YuvMatrix::BT601;
        bool fullRange = false;
        bool operator==(const Setting&) const = default;
    };
    bool prepare(const Setting& setting);

    SwsContext* m_context = nullptr;
    Setting m_setting; // what m_context converts
};

} // namespace norvelin::playback
