/*
 * Builds the string keys that name a video's work session. A plain key is a standardized path plus
 * size. A provisional import key and a set-aside key carry no file path. sessionKeyFilePath reads
 * the path back out of a plain key.
 */
#include "state/SessionKey.h"

#include <QFileInfo>
#include <QStringList>

namespace norvelin {

QString standardizedPath(const QString& path) {
    if (path.isEmpty()) return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QStringList kept;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            // A ".." pops the last real component. With nothing to pop, it is kept in a relative
            // path and dropped in an absolute one, so "a/../../b" gives "../b".
            if (!kept.isEmpty() && kept.last() != QLatin1String("..")) kept.removeLast();
            else if (!absolute) kept.append(part);
            continue;
        }
        kept.append(part);
    }
    const QString joined = kept.join(QLatin1Char('/'));
    if (absolute) return QLatin1Char('/') + joined;
    // A relative path that resolves to nothing, such as "a/..", becomes "."; "/" alone returns
    // "/".
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString sessionKey(const QString& filePath, qint64 fileSize) {
    return standardizedPath(filePath) + QLatin1Char('|') + QString::number(fileSize);
}

} // namespace norvelin

namespace norvelin {

QString videoFilePath(const VideoMetadata& video) {
    return video.url.isLocalFile() ? video.url.toLocalFile() : video.url.path(QUrl::FullyDecoded);
}

QString sessionKey(const VideoMetadata& video) { return sessionKey(videoFilePath(video), video.fileSize); }

namespace {

const QLatin1String kProvisionalKeyPrefix("import|");

} // namespace

QString provisionalSessionKey(const QString& path) {
    const QFileInfo info(path);
    return kProvisionalKeyPrefix + info.completeBaseName() + QLatin1Char('|') + info.suffix().toLower();
}

bool isProvisionalSessionKey(const QString& key) { return key.startsWith(kProvisionalKeyPrefix); }

QString setAsideSessionKey(const QString& source, const QString& contentKey) {
    const QString key = provisionalSessionKey(source) + QLatin1Char('|') + standardizedPath(source);
    return contentKey.isEmpty() ? key : key + QLatin1Char('|') + contentKey;
}

QString sessionKeyFilePath(const QString& key) {
    if (isProvisionalSessionKey(key)) return {};
    // The last bar splits off the size, so a path that itself contains "|" comes back whole.
    const qsizetype bar = key.lastIndexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : key.left(bar);
}

} // namespace norvelin
