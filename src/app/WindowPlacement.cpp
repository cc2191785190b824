#include "app/WindowPlacement.h"

#include <algorithm>
#include <limits>

namespace norvelin {

namespace {

qint64 area(const QRect& rect) { return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height(); }

// How far apart two rectangles are, squared (0 when they touch or overlap).
qint64 gapSquared(const QRect& a, const QRect& b) {
    const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

// The screen holding most of the frame, else the closest one.
QRect nearestScreen(const QRect& frame, const QList<QRect>& screens) {
    QRect best;
    qint64 bestOverlap = 0;
    qint64 bestGap = std::numeric_limits<qint64>::max();
    for (const QRect& screen : screens) {
        const qint64 overlap = area(screen.intersected(frame));
        const qint64 gap = gapSquared(screen, frame);
        if (overlap > bestOverlap || (bestOverlap == 0 && overlap == 0 && gap < bestGap)) {
            best = screen;
            bestOverlap = overlap;
            bestGap = gap;
        }
    }
    return best;
}

} // namespace

bool hasReachableTitleBar(const QRect& frame, const QList<QRect>& screens) {
    const QRect titleBar(frame.topLeft(), QSize(frame.width(), std::min(kTitleBarHeight, frame.height())));
    // Side by side, screens each show a piece of a title bar that spans them.
    int shownWidth = 0;
    for (const QRect& screen : screens)
        if (const QRect shown = screen.intersected(titleBar); shown.height() == titleBar.height())
            shownWidth += shown.width();
    return shownWidth >= std::min(kGrabbableTitleWidth, titleBar.width());
}

QRect reachableWindowFrame(const QRect& frame, const QList<QRect>& screens) {
    if (screens.isEmpty() || hasReachableTitleBar(frame, screens)) return frame;
    const QRect screen = nearestScreen(frame, screens);
    QRect placed(frame.topLeft(), frame.size().boundedTo(screen.size()));
    placed.moveLeft(std::clamp(placed.left(), screen.left(), screen.right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), screen.top(), screen.bottom() - placed.height() + 1));
    return placed;
}

} // namespace norvelin
