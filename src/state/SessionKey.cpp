#include "state/SessionKey.h"

#include <QStringList>

namespace norvelin {

QString standardizedPath(const QString& path) {
    if (path.isEmpty()) return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QStringList kept;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (!kept.isEmpty() && kept.last() != QLatin1String("..")) kept.removeLast();
            else if (!absolute) kept.append(part);
            continue;
        }
        kept.append(part);
    }
    const QString joined = kept.join(QLatin1Char('/'));
    if (absolute) return QLatin1Char('/') + joined;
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

bool isProvisionalSessionKey(const QString& key) { return key.startsWith(QLatin1String("import|")); }

} // namespace norvelin
