/*
 * Exposes the compiled-in build constants as QStrings, decoding each from UTF-8 on every call.
 */
#include "foundation/AppInfo.h"

#include "BuildInfo.h"

namespace norvelin {

QString AppInfo::displayName() { return QString::fromUtf8(::norvelin::build::kDisplayName); }
QString AppInfo::version() { return QString::fromUtf8(::norvelin::build::kVersion); }
QString AppInfo::build() { return QString::fromUtf8(::norvelin::build::kBuild); }
QString AppInfo::identifier() { return QString::fromUtf8(::norvelin::build::kIdentifier); }

} // namespace norvelin
