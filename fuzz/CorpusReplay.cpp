// Replays the seed corpus through the fuzz entries, so every build checks them without libFuzzer.
#include "FuzzEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>
#include <map>
#include <string>

// Expects one subfolder per entry name (srt, ass, group, document, look) and feeds each file
// directly inside it to that entry. A subfolder missing or empty fails with 1, so seeds cannot
// quietly stop being replayed.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    using Entry = int (*)(const uint8_t*, size_t);
    const std::map<std::string, Entry> entries{
        {"srt", norvelin::fuzz::srtDecode},         {"ass", norvelin::fuzz::assDecode},
        {"group", norvelin::fuzz::groupJson},       {"document", norvelin::fuzz::documentJson},
        {"look", norvelin::fuzz::lookJson},
    };
    int replayed = 0;
    for (const auto& [name, entry] : entries) {
        QDirIterator it(QString::fromLocal8Bit(argv[1]) + '/' + QString::fromStdString(name), QDir::Files);
        int here = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
                return 1;
            }
            const QByteArray data = file.readAll();
            // The return value is ignored; the entries abort on a broken invariant, so a failing
            // seed ends the process.
            entry(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
            ++here;
        }
        if (here == 0) {
            std::fprintf(stderr, "no seeds for %s\n", name.c_str());
            return 1;
        }
        replayed += here;
    }
    std::printf("replayed %d inputs\n", replayed);
    return 0;
}
