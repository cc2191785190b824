#pragma once
#include <QMetaType>

namespace norvelin {

// The long job that keeps the interface busy; absent when idle. Never persisted.
enum class GlobalAppStateAction { EncodingVideo, Transcribing, Exporting };

} // namespace norvelin
