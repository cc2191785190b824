/*
 * Checks reachableWindowFrame, which takes a window frame as it was left and the screen
 * rectangles, against a table of placements. Each case gives the frame as left and the frame
 * expected back. The loop also checks with hasReachableTitleBar that each result, when screens
 * exist, leaves a title bar that can still be grabbed.
 */
#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace norvelin;

namespace {

// Formats a rectangle as "x,y wxh" for failure messages, so QRect(120, 70, 900, 620) prints as
// 120,70 900x620.
std::string text(QRect r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

TEST(ReachableWindowFrame, OpensWhereLeftWhileTheTitleBarCanBeGrabbedElseWhollyOnTheNearestScreen) {
    const QRect laptop(0, 0, 1280, 800);
    const QRect monitor(1280, 0, 1920, 1080); // to the laptop's right, taller
    const QSize window(900, 620);
    // One placement: a label for messages, the screen geometries, the frame as left, and the frame
    // expected back.
    struct Case {
        const char* name;
        QList<QRect> screens;
        QRect frame;
        QRect expected;
    };
    // Frames that must move land wholly on the nearest screen, flush with the edge they crossed. A
    // 900x620 window off the bottom right of the 1280x800 laptop goes to 1280-900=380,
    // 800-620=180. Under the 1080 px monitor the same window gets y=1080-620=460.
    const Case cases[] = {
        {"on screen", {laptop}, {{120, 70}, window}, {{120, 70}, window}},
        {"in a corner, whole", {laptop}, {{380, 180}, window}, {{380, 180}, window}},
        // 89x42 px left showing in a corner of the screen: too little title bar to drag it back.
        {"off to the bottom right", {laptop}, {{1191, 758}, window}, {{380, 180}, window}},
        {"off to the bottom left", {laptop}, {{-811, 758}, window}, {{0, 180}, window}},
        {"off to the top right", {laptop}, {{1191, -578}, window}, {{380, 0}, window}},
        {"off to the top left", {laptop}, {{-811, -578}, window}, {{0, 0}, window}},
        {"89 px off to the right", {laptop}, {{1191, 100}, window}, {{380, 100}, window}},
        {"89 px off to the left", {laptop}, {{-811, 100}, window}, {{0, 100}, window}},
        {"160 px off to the right", {laptop}, {{1120, 100}, window}, {{1120, 100}, window}},
        // The title bar shows across the whole width: it can be dragged up.
        {"off the bottom, title bar showing", {laptop}, {{200, 758}, window}, {{200, 758}, window}},
        {"title bar above the screen", {laptop}, {{200, -10}, window}, {{200, 0}, window}},
        {"wholly off", {laptop}, {{4000, 3000}, window}, {{380, 180}, window}},
        {"larger than the screen, title bar showing", {laptop}, {0, 0, 1600, 1000}, {0, 0, 1600, 1000}},
        {"larger than the screen, title bar off", {laptop}, {-50, -40, 1600, 1000}, {0, 0, 1280, 800}},
        {"wider than the screen only", {laptop}, {-700, 900, 1600, 600}, {0, 200, 1280, 600}},
        {"narrow, whole", {laptop}, {10, 10, 120, 300}, {10, 10, 120, 300}},
        {"title bar across two screens", {laptop, monitor}, {1200, 100, 300, 400}, {1200, 100, 300, 400}},
        {"off the right of the second screen", {laptop, monitor}, {{3111, 500}, window}, {{2300, 460}, window}},
        {"under the shorter screen", {laptop, monitor}, {{100, 900}, window}, {{100, 180}, window}},
        {"title bar under the second screen", {laptop, monitor}, {{1250, 1060}, window}, {{1280, 460}, window}},
        {"no screen known", {}, {{4000, 3000}, window}, {{4000, 3000}, window}},
    };
    for (const Case& c : cases) {
        const QRect placed = reachableWindowFrame(c.frame, c.screens);
        EXPECT_EQ(placed, c.expected) << c.name << ": left at " << text(c.frame) << ", opens at " << text(placed)
                                      << ", expected " << text(c.expected);
        // The returned frame must itself pass hasReachableTitleBar. With no screens the frame
        // comes back as left, so this check is waived in that case.
        EXPECT_EQ(hasReachableTitleBar(placed, c.screens) || c.screens.isEmpty(), true) << c.name;
    }
}

} // namespace
