#pragma once

namespace norvelin::test {

// How long a check waits for what comes at the machine's pace (a player, a picture, a child process, a
// tool, a window, an answer): nearly as long as ctest lets a test run (600 s), so a slow machine is no
// failure, and a minute less, so that what never comes fails with the check's own message rather than
// ctest's time-out. A check that nothing happens keeps a short window of its own.
inline constexpr int kPatientMs = 540'000;

// The time limit the app's own waits (its copies and clips, ffprobe, Apertium) get in tests that check
// something else than the limit: on a slow machine a run past the app's own limit is given up, which is
// right, and no fault. Longer than the checks' patient wait, so that it is the check that reports.
inline constexpr double kPatientToolSeconds = 600;

} // namespace norvelin::test
