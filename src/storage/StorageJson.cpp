/*
 * Shared helpers for the storage layer's JSON files: dates in one strict UTC text form, capped
 * whole-file reads, atomic writes, and readers of required or optional keys. formatDate writes
 * only whole seconds with "Z". parseDate accepts that form plus an explicit offset and always
 * returns UTC, so a date read and written again comes out in the written form. readWholeFile
 * checks what it opened before reading a byte. The key readers build on integerValue and parseDate
 * and fail with a DecodingError naming the key.
 */
#include "storage/StorageJson.h"

#include "foundation/DurableFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimeZone>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelin::storagejson {

StorageError decodingError(const QString& message) { return StorageError{DecodingError{message}}; }

StorageError decodingError(const JsonError& error) {
    // With a coding path the message is prefixed by it, e.g. path "a.b" and message "bad" give
    // "a.b: bad"; with none the message stands alone.
    return StorageError{DecodingError{error.codingPath.isEmpty() ? error.message : error.codingPath + QStringLiteral(": ") + error.message}};
}

QString formatDate(const QDateTime& date) {
    QDateTime utc = date.toUTC();
    // Rebuilding the time from hour, minute and second drops the milliseconds, e.g. 14:07:09.850
    // is written as 14:07:09.
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseDate(const QString& text) {
    // Qt's own ISO reader also takes fractions, dates without a time and times without a zone.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:(Z)|([+-])(\d{2}):(\d{2}))$)"));
    const auto match = form.match(text);
    // Anything outside the form fails here, e.g. a fraction "…:09.5Z" or a missing zone.
    if (!match.hasMatch()) return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt(), minute = match.captured(5).toInt(), second = match.captured(6).toInt();
    // The pattern only counts digits; the ranges are checked here, so month 13, February 30 or
    // hour 24 are refused.
    if (!day.isValid() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    int offset = 0;
    // Group 7 is the "Z"; when it is empty the offset branch matched, and groups 8 to 10 hold the
    // sign, hours and minutes. E.g. "-03:30" gives (3*60+30)*60*-1 = -12600 seconds.
    if (match.captured(7).isEmpty()) {
        const int oh = match.captured(9).toInt(), om = match.captured(10).toInt();
        if (oh > 23 || om > 59) return std::nullopt;
        offset = (oh * 60 + om) * 60 * (match.captured(8) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime local(day, QTime(hour, minute, second), QTimeZone(offset));
    if (!local.isValid()) return std::nullopt;
    // An offset can carry a date past year 9999 or before year 1 in UTC, which the written form
    // cannot hold: the next save would make the whole file unreadable.
    const QDateTime utc = local.toUTC();
    if (utc.date().year() < 1 || utc.date().year() > 9999) return std::nullopt;
    // Always returned in UTC, e.g. "2024-03-05T10:00:00-03:00" becomes 13:00:00Z.
    return utc;
}

QDateTime nowWholeSeconds() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Rebuilt from whole seconds since the epoch, so a saved "now" equals what formatDate writes
    // and parseDate reads back.
    return QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), QTimeZone::utc());
}

std::expected<void, StorageError> writeAtomically(const QString& path, const QByteArray& bytes) {
    // The durable write's error is wrapped unchanged into a StorageError.
    if (auto written = writeFileDurably(path, bytes); !written)
        return std::unexpected(StorageError{written.error()});
    return {};
}

namespace {

// A large buffer (the session archive runs to tens of MB) is faulted in far faster as huge pages.
void adviseHugePages(QByteArray& bytes) {
    constexpr quintptr kHugePage = 2 * 1024 * 1024;
    // Begin is rounded up and end rounded down to 2 MiB boundaries, so only whole huge pages
    // inside the buffer are advised. E.g. a 5 MiB buffer at 0x1F0000 gives 0x200000 to 0x600000,
    // which is 4 MiB. A buffer spanning no aligned page makes no call.
    const quintptr begin = (quintptr(bytes.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const quintptr end = (quintptr(bytes.data()) + quintptr(bytes.size())) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

std::expected<QByteArray, StorageError> readWholeFile(const QString& path, qint64 maxBytes, LinkPolicy links) {
    auto fail = [&](const QString& message) { return std::unexpected(StorageError{FileError{path, message}}); };
    // Non-blocking open: a FIFO in the file's place must not wait for a writer.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == LinkPolicy::refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        // With O_NOFOLLOW a link as the last path component fails with ELOOP, which is reported as
        // a link rather than as the system's message.
        if (errno == ELOOP && links == LinkPolicy::refuse) return fail(QStringLiteral("the file is a link"));
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Closes the descriptor on every return from here on.
    const auto closer = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // fstat on the open descriptor checks the very file that was opened, so a FIFO, device or
    // folder is refused before any read.
    if (!S_ISREG(info.st_mode)) return fail(QStringLiteral("not a regular file"));
    if (info.st_size > maxBytes) return fail(QStringLiteral("the file is too large (%1 bytes)").arg(info.st_size));
    // One byte more than measured, so the end of the file is found without growing the buffer.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    adviseHugePages(bytes);
    qint64 done = 0;
    for (;;) {
        // A full buffer needs one more read to find the end of the file. It grows by at least 64
        // KiB or an eighth of what was read, capped at maxBytes+1; e.g. at 1 MiB read it grows by
        // 128 KiB.
        if (done == bytes.size()) {
            // The file has grown since it was measured: read on, within the cap.
            if (done >= maxBytes + 1) return fail(QStringLiteral("the file is too large"));
            bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, done + std::max<qint64>(65536, done / 8))));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0) break;
        done += n;
    }
    // The buffer reaches maxBytes+1 at most, so one byte past the cap is enough to detect an
    // oversized file here.
    if (done > maxBytes) return fail(QStringLiteral("the file is too large"));
    // Drops the spare byte and any unused growth.
    bytes.truncate(qsizetype(done));
    return bytes;
}

std::optional<qint64> integerValue(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    // Qt keeps integers it parsed as 64-bit values; doubles must hold a whole number in range.
    const qint64 asInteger = value.toInteger(std::numeric_limits<qint64>::min());
    if (asInteger != std::numeric_limits<qint64>::min() || value.toDouble() == double(asInteger)) return asInteger;
    return std::nullopt;
}

std::expected<QString, StorageError> requiredString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    // Null counts as missing, the same as an absent key.
    if (value.isUndefined() || value.isNull()) return std::unexpected(decodingError(QStringLiteral("missing \"%1\"").arg(key)));
    if (!value.isString()) return std::unexpected(decodingError(QStringLiteral("\"%1\" is not a text").arg(key)));
    return value.toString();
}

std::expected<qint64, StorageError> requiredInteger(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return std::unexpected(decodingError(QStringLiteral("missing \"%1\"").arg(key)));
    const auto integer = integerValue(value);
    if (!integer) return std::unexpected(decodingError(QStringLiteral("\"%1\" is not an integer").arg(key)));
    return *integer;
}

std::expected<QDateTime, StorageError> requiredDate(const QJsonObject& object, const QString& key) {
    const auto text = requiredString(object, key);
    if (!text) return std::unexpected(text.error());
    const auto date = parseDate(*text);
    // Only a text in the wrong form fails here; a non-text already failed in requiredString.
    if (!date) return std::unexpected(decodingError(QStringLiteral("\"%1\" is not an ISO 8601 date").arg(key)));
    return *date;
}

std::expected<std::optional<QString>, StorageError> optionalString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    // Absent or null yields an empty optional, not an error; a value of the wrong type still
    // fails.
    if (value.isUndefined() || value.isNull()) return std::optional<QString>{};
    if (!value.isString()) return std::unexpected(decodingError(QStringLiteral("\"%1\" is not a text").arg(key)));
    return std::optional<QString>{value.toString()};
}

std::expected<std::optional<qint64>, StorageError> optionalInteger(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return std::optional<qint64>{};
    const auto integer = integerValue(value);
    if (!integer) return std::unexpected(decodingError(QStringLiteral("\"%1\" is not an integer").arg(key)));
    return std::optional<qint64>{*integer};
}

} // namespace norvelin::storagejson
