#pragma once
// A seek's picture from a video decoder of GStreamer 1.22: the last picture that starts at or before the
// seek's time, whatever length the file gives its pictures. Part of the playback module (GStreamer only).
#include <gst/gst.h>

namespace norvelin::playback {

// The decoder drops each picture that ends at or before a seek's time, ending it where the demuxer's
// duration says; in a video of varying rate that duration is wrong (Matroska gives 1 µs, MP4 the average
// length), so a seek between a picture's wrong end and the next picture's start showed the next picture,
// or an earlier one where the average is too long. A picture lasts until the next one starts, which is known
// one picture later: after each seek the decoder is told its segment starts earlier (with the same running
// and stream times), so it keeps what comes before the seek's time, and its output holds back the latest
// picture that starts at or before that time until one starting after it comes. The held picture then goes
// first, lasting until then, in the seek's own segment, whose start the sink cuts it to.
namespace seekPictureHold {

// On a video decoder just made, for its life.
void attach(GstElement* decoder);

// After a probe was put on the decoder's input: it sees the segment the seek asked for, as sent.
void followOtherInputProbes(GstElement* decoder);

} // namespace seekPictureHold

} // namespace norvelin::playback
