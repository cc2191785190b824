/*
 * Builds zip archives from hand-specified entries and lists the entry names of an existing
 * archive. The entries can be folders, symlinks, FIFOs or long runs of zeros. writeCraftedZip
 * streams each entry through libarchive's deflating zip writer. When some entry is a FIFO, it then
 * reopens the finished file and rewrites the Unix mode in the matching central directory records,
 * since the writer stored those entries as regular files. zipEntryNames reads an archive back
 * through libarchive's reader.
 */
#include "storage/CraftedZip.h"

#include <QFile>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

namespace norvelin::test {

bool writeCraftedZip(const QString& path, const QList<CraftedEntry>& entries) {
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_zip_set_compression_deflate(a);
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const CraftedEntry& e : entries) {
        if (!ok) break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        // A fixed timestamp keeps entry times independent of the clock.
        archive_entry_set_mtime(entry, 1700000000, 0);
        // A zero run declares its full length in the header, because its data is streamed later in
        // pieces; for example, repeatZeros of 3 MiB gives a header size of 3145728.
        qint64 size = e.repeatZeros > 0 ? e.repeatZeros : e.data.size();
        switch (e.type) {
        case CraftedEntry::Type::file: archive_entry_set_filetype(entry, AE_IFREG); break;
        case CraftedEntry::Type::folder: archive_entry_set_filetype(entry, AE_IFDIR); size = 0; break;
        case CraftedEntry::Type::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.linkTarget.toUtf8().constData());
            size = 0;
            break;
        // The writer refuses special files: write a regular one and mark it a FIFO afterwards.
        case CraftedEntry::Type::fifo: archive_entry_set_filetype(entry, AE_IFREG); size = 0; break;
        }
        archive_entry_set_perm(entry, e.type == CraftedEntry::Type::folder ? 0755 : 0644);
        archive_entry_set_size(entry, size);
        ok = archive_write_header(a, entry) == ARCHIVE_OK;
        if (ok && e.type == CraftedEntry::Type::file) {
            if (e.repeatZeros > 0) {
                const QByteArray zeros(1 << 20, '\0');
                // Writes one MiB chunk at a time, so a huge entry needs no huge buffer: 2.5 MiB
                // goes out as 1 MiB, 1 MiB, then 0.5 MiB, and the loop stops at the first short
                // write.
                for (qint64 left = e.repeatZeros; ok && left > 0; left -= zeros.size()) {
                    const qint64 n = std::min<qint64>(left, zeros.size());
                    ok = archive_write_data(a, zeros.constData(), size_t(n)) == n;
                }
            } else if (!e.data.isEmpty()) {
                ok = archive_write_data(a, e.data.constData(), size_t(e.data.size())) == e.data.size();
            }
        }
        archive_entry_free(entry);
    }
    // Close runs even after an earlier failure, and its result is combined with ok, so either
    // failure makes the call return false.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    if (!ok) return false;
    bool hasFifo = false;
    for (const CraftedEntry& e : entries) hasFifo = hasFifo || e.type == CraftedEntry::Type::fifo;
    if (!hasFifo) return true;
    // Patch the Unix mode in the external attributes of every central directory record that names a FIFO.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        // Reads a little-endian 16-bit field at an offset from the record's start; offset 28 holds
        // the file name length, and the name itself begins at offset 46.
        const auto u16 = [&](qsizetype o) { return quint16(quint8(bytes[at + o]) | quint8(bytes[at + o + 1]) << 8); };
        const QByteArray name = bytes.mid(at + 46, u16(28));
        for (const CraftedEntry& e : entries) {
            if (e.type != CraftedEntry::Type::fifo || e.name.toUtf8() != name) continue;
            // The FIFO type bits with rw-r--r-- permissions, written into the high two bytes of
            // the external attributes, where a Unix host keeps the mode.
            const quint32 mode = 0010644;
            bytes[at + 5] = 3; // made by Unix
            bytes[at + 40] = char(mode & 0xff);
            bytes[at + 41] = char((mode >> 8) & 0xff);
        }
    }
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

QStringList zipEntryNames(const QString& path) {
    QStringList names;
    struct archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 1 << 16) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) names.append(QString::fromUtf8(archive_entry_pathname(entry)));
    }
    archive_read_free(a);
    return names;
}

} // namespace norvelin::test
