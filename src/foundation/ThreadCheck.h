#pragma once

namespace norvelin {

// For state that only the application's thread may touch. Unlike Q_ASSERT it stays in release builds
// (which CI tests): off that thread it logs `what` and, with NORVELIN_STRICT_CHECKS (the default),
// stops the program; a data race on shared state would otherwise go unseen.
void requireApplicationThread(const char* what);

} // namespace norvelin
