#pragma once
#include <QList>
#include <QRect>

namespace norvelin {

// Where a window left at `frame` (its frame, title bar included) opens, given the screens' available
// areas. It opens where it was left while its title bar can still be grabbed on some screen: a strip of
// at least kGrabbableTitleWidth (or the whole width of a narrower window) across the top
// kTitleBarHeight pixels of the frame. Otherwise it is moved, the least it takes, wholly onto the
// nearest screen, keeping its size where that fits and shrinking only to the screen's size.
inline constexpr int kTitleBarHeight = 30;
inline constexpr int kGrabbableTitleWidth = 160;

bool hasReachableTitleBar(const QRect& frame, const QList<QRect>& screens);
QRect reachableWindowFrame(const QRect& frame, const QList<QRect>& screens);

} // namespace norvelin
