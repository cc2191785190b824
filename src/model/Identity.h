#pragma once
#include <QUuid>

namespace norvelin {

// A fresh random (version 4) identity for events, styles and groups. Drawn from the process's
// securely seeded generator rather than the system entropy source: identities are not secrets,
// and a decoded file makes one per event.
QUuid freshIdentity();

} // namespace norvelin
