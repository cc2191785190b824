#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace norvelin::test {

// One entry of a hand-made zip archive, hostile ones included.
struct CraftedEntry {
    enum class Type { file, folder, symlink, fifo };
    QString name;
    QByteArray data;
    Type type = Type::file;
    QString linkTarget;
    qint64 repeatZeros = 0; // when > 0, the entry holds this many zero bytes instead of data

    CraftedEntry(QString n, QByteArray d = {}, Type t = Type::file, QString link = {}, qint64 zeros = 0)
        : name(std::move(n)), data(std::move(d)), type(t), linkTarget(std::move(link)), repeatZeros(zeros) {}
};

// Writes the entries as given (no checks) into a deflated zip archive; returns false on a library error.
bool writeCraftedZip(const QString& path, const QList<CraftedEntry>& entries);

// Names of the entries of a zip archive, in archive order.
QStringList zipEntryNames(const QString& path);

} // namespace norvelin::test
