#pragma once
#include "model/CaptionAppearance.h"
#include "model/SubtitleGroup.h"

#include <QString>

#include <utility>

namespace norvelin {

// The styled ASS script that an export muxes into the video as one subtitle stream:
// one style per distinct resolved look ("NorveLin0001", ...), each event placed absolutely.

// Rounded half away from zero, at least 1. Not-a-number gives 1; values too large for 64 bits saturate.
std::pair<qint64, qint64> burnInPlayResolution(double width, double height);

QString makeBurnInScript(const SubtitleGroup& group, qint64 playResX, qint64 playResY);

// The pieces, exposed for tests.
namespace burnin {
QString colorKey(const CaptionColor& color);
QString appearanceKey(const CaptionAppearance& look);
QString assColor(const CaptionColor& color);
QString assNumber(double value);
QString assStyleLine(const QString& styleName, const CaptionAppearance& look, qint64 playResX, qint64 playResY);
qint64 assCentiseconds(const Duration& duration);
QString assTimestamp(qint64 centiseconds);
// Event text for a dialogue line: override blocks dropped, line breaks as "\N", braces escaped,
// and a typed backslash shown as one backslash by libass-based players.
QString sanitizedASSText(const QString& text);
QString assDialogueLine(const SubtitleEvent& event, const QString& styleName, const CaptionAppearance& look,
                        qint64 playResX, qint64 playResY);
} // namespace burnin

} // namespace norvelin
