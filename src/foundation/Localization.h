#pragma once
#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

namespace norvelin {

// Every visible text passes through here, keyed by its Portuguese wording (or a dotted key).
// The language is the one chosen in GeneralState, read on every call.
QString localized(const QString& key, const std::optional<QLocale>& locale = std::nullopt);

// printf-like formats with "%@" (text) and "%lld"/"%d" (integers), plus positional "%1$@".
// A translation whose placeholders do not match the arguments never crashes.
QString localizedFormat(const QString& key, const QVariantList& arguments,
                        const std::optional<QLocale>& locale = std::nullopt);

} // namespace norvelin
