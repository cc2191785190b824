/*
 * Registers the bundled fonts with Qt and keeps process-wide tables from family names to font
 * files and from lower-case aliases to families. loadFonts clears the tables and registers every
 * .ttf and .otf file in sorted order. For each one, registerDescriptors records the family's file,
 * preferring a regular face, and adds aliases from the lower-case family, the file stem and a few
 * keywords. Look-alike aliases are added last. resolveFontName, fileFamilyName and fontFilePath
 * only read the tables. One static Tables instance is shared by every FontLoader method.
 */
#include "foundation/FontLoader.h"

#include "foundation/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QRawFont>
#include <QSet>

#include <algorithm>

namespace norvelin {

namespace {

// registry maps a family name to the file registered for it; aliases maps a lower-case key to a
// family name.
struct Tables {
    QMap<QString, QString> registry;
    QMap<QString, QString> aliases;
    QSet<QString> regularFamilies; // families whose recorded file is a regular face
    Logger* logger = nullptr;
};

Tables& tables() {
    static Tables t;
    return t;
}

// Logs go to the logger given to setLogger, or to the shared one when none was set.
Logger& log() { return tables().logger ? *tables().logger : Logger::shared(); }

// The built-in templates name families that have no free files; these look-alikes ship instead.
struct LookAlike {
    const char* requested; // lower-case
    const char* family;
};
// An entry applies only when its family was loaded and no loaded font already claims the key.
constexpr LookAlike kLookAlikes[] = {
    {"vcr osd mono", "VT323"},
    {"helvetica", "TeX Gyre Heros"},
    {"avenir", "TeX Gyre Adventor"},
};

// A record of the font's 'name' table: the first Windows or Unicode one (the names libass reads),
// else the first Macintosh one. US English comes first among the Windows records.
QString nameRecord(const QByteArray& table, int wantedId) {
    auto u16 = [&](qsizetype at) -> int {
        // Out-of-range reads return -1, so a truncated table counts as having no such field.
        if (at < 0 || at + 2 > table.size()) return -1;
        return (uchar(table[at]) << 8) | uchar(table[at + 1]);
    };
    // The name table header holds the record count at offset 2 and the string storage offset at
    // offset 4.
    const int count = u16(2), storage = u16(4);
    if (count < 0 || storage < 0) return {};
    QString windows, mac;
    bool windowsIsEnglish = false;
    for (int i = 0; i < count; ++i) {
        // Records are 12 bytes each and start at byte 6, so record 2 begins at byte 30.
        const qsizetype record = 6 + qsizetype(i) * 12;
        const int platform = u16(record), language = u16(record + 4), nameId = u16(record + 6),
                  length = u16(record + 8), offset = u16(record + 10);
        if (nameId != wantedId || length <= 0 || offset < 0) continue;
        // A record's offset counts from the start of the storage area, not from the start of the
        // table.
        const qsizetype start = qsizetype(storage) + offset;
        if (start + length > table.size()) continue;
        const QByteArray bytes = table.mid(start, length);
        if (platform == 3 || platform == 0) {
            const bool english = platform == 3 && language == 0x409;
            // The first Windows or Unicode record is kept, and only a US English record may
            // replace a non-English one. With German, then US English, then French records,
            // English replaces German and French is skipped.
            if (!windows.isEmpty() && (windowsIsEnglish || !english)) continue;
            QString text;
            // Decodes big-endian UTF-16; an odd trailing byte is dropped.
            for (qsizetype k = 0; k + 1 < bytes.size(); k += 2) text += QChar(char16_t((uchar(bytes[k]) << 8) | uchar(bytes[k + 1])));
            if (text.isEmpty()) continue;
            windows = text;
            windowsIsEnglish = english;
        } else if (platform == 1 && mac.isEmpty()) {
            // Only the first Macintosh record is read, as Latin-1.
            mac = QString::fromLatin1(bytes);
        }
    }
    return windows.isEmpty() ? mac : windows;
}

// The PostScript name (name ID 6), for the log.
QString postScriptName(const QRawFont& font) { return nameRecord(font.fontTable("name"), 6); }

// A derived alias (stem, template name) never displaces a family's own lower-case name.
void insertDerivedAlias(const QString& key, const QString& family) {
    auto& aliases = tables().aliases;
    const auto existing = aliases.constFind(key);
    // A key holding a family's own lower-case name (aliases["roboto"] = "Roboto") is not taken
    // over by the stem "roboto" of a "Roboto Condensed" file. It can still be set again for a
    // family whose lower-case name is that key.
    if (existing != aliases.constEnd() && existing.value().toLower() == key && family.toLower() != key) return;
    aliases.insert(key, family);
}

void addLookAlikeAliases() {
    Tables& t = tables();
    for (const LookAlike& entry : kLookAlikes) {
        const QString key = QString::fromLatin1(entry.requested);
        const QString family = QString::fromLatin1(entry.family);
        // A key already in aliases, such as one a loaded font registered, is never overridden by a
        // look-alike.
        if (t.registry.contains(family) && !t.aliases.contains(key)) t.aliases.insert(key, family);
    }
}

} // namespace

void FontLoader::setLogger(Logger* logger) { tables().logger = logger; }

QMap<QString, QString> FontLoader::registry() { return tables().registry; }
QMap<QString, QString> FontLoader::aliases() { return tables().aliases; }

QString FontLoader::fontsDirectory() {
    const QString appDir = QCoreApplication::applicationDirPath();
    // The folder beside the executable is tried before the shared data folder.
    for (const QString& candidate : {appDir + QStringLiteral("/fonts"), appDir + QStringLiteral("/../share/norvelin/fonts")})
        if (QFileInfo(candidate).isDir()) return QDir::cleanPath(candidate);
    return {};
}

bool FontLoader::loadFonts() {
    const QString folder = fontsDirectory();
    if (folder.isEmpty()) {
        // Clearing here keeps a previous load's entries from being used once the folder is gone.
        tables().registry.clear();
        tables().aliases.clear();
        tables().regularFamilies.clear();
        log().warning(QStringLiteral("Resource path not found"));
        return false;
    }
    return loadFonts(folder);
}

bool FontLoader::loadFonts(const QString& folder) {
    Tables& t = tables();
    t.registry.clear();
    t.aliases.clear();
    t.regularFamilies.clear();

    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable()) {
        log().warning(QStringLiteral("Resource files not found"));
        return false;
    }
    const QDir dir(folder);
    // Hidden entries are listed too; only the extension and file checks below filter them.
    QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Name order by code unit, whatever the locale, so every run registers the same files the same way.
    std::sort(names.begin(), names.end());
    log().info(QStringLiteral("Found %1 files").arg(names.size()));

    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const QString extension = QFileInfo(name).suffix().toLower();
        // The extension is lower-cased, so "FONT.TTF" is accepted.
        if (extension != QLatin1String("ttf") && extension != QLatin1String("otf")) continue;
        if (!QFileInfo(path).isFile()) continue;
        log().info(QStringLiteral("Loading font: %1").arg(name));
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            QFile file(path);
            // If the file opens, Qt rejected its contents and the cause is unknown; otherwise the
            // open error is reported.
            const QString reason = file.open(QIODevice::ReadOnly) ? QStringLiteral("Unknown error") : file.errorString();
            log().error(QStringLiteral("Error loading font %1: %2").arg(name, reason));
            continue;
        }
        log().info(QStringLiteral("Loaded: %1").arg(name));
        registerDescriptors(path, id);
    }
    addLookAlikeAliases();
    // True only when at least one family was registered.
    return !t.registry.isEmpty();
}

void FontLoader::registerDescriptors(const QString& path, int fontId) {
    Tables& t = tables();
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty()) return;
    // For "Foo-Bold.ttf" the stem is "Foo-Bold".
    const QString stem = QFileInfo(path).completeBaseName();

    // The size only lets the font be opened; weight, style and tables do not depend on it.
    const QRawFont raw(path, 12);
    const bool regular = raw.isValid() && raw.weight() == QFont::Normal && raw.style() == QFont::StyleNormal;
    if (raw.isValid()) {
        const QString fontName = postScriptName(raw);
        if (!fontName.isEmpty()) log().info(QStringLiteral("Font name: %1").arg(fontName));
    }

    for (const QString& family : families) {
        if (family.isEmpty()) continue;
        log().info(QStringLiteral("Font family: %1").arg(family));
        // The regular face keeps its family: another face of it never displaces it.
        if (!t.registry.contains(family) || regular || !t.regularFamilies.contains(family)) {
            t.registry.insert(family, path);
            if (regular) t.regularFamilies.insert(family);
            else t.regularFamilies.remove(family);
        }
        // A family's own lower-case alias is always set, even over a derived alias set earlier for
        // that key.
        t.aliases.insert(family.toLower(), family);
        insertDerivedAlias(stem.toLower(), family);
        // Files or families containing these keywords also answer to the generic name used for
        // them.
        if (stem.contains(QLatin1String("Montserrat"), Qt::CaseInsensitive) ||
            family.contains(QLatin1String("Montserrat"), Qt::CaseInsensitive))
            insertDerivedAlias(QStringLiteral("montserrat"), family);
        if (stem.contains(QLatin1String("VcrOsd"), Qt::CaseInsensitive) ||
            family.contains(QLatin1String("VCR OSD"), Qt::CaseInsensitive))
            insertDerivedAlias(QStringLiteral("vcr osd mono"), family);
    }
}

QString FontLoader::resolveFontName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return trimmed;
    const Tables& t = tables();
    // An exact, case-sensitive family name is returned before any alias lookup.
    if (t.registry.contains(trimmed)) return trimmed;
    const auto alias = t.aliases.constFind(trimmed.toLower());
    if (alias != t.aliases.constEnd()) return alias.value();
    // An unknown name comes back trimmed but otherwise unchanged.
    return trimmed;
}

QString FontLoader::fileFamilyName(const QString& name) {
    const QString family = resolveFontName(name);
    const auto hit = tables().registry.constFind(family);
    if (hit == tables().registry.constEnd()) return family;
    const QRawFont raw(hit.value(), 12);
    if (!raw.isValid()) return family;
    // Name ID 1 is the family as written in the file itself, which can differ from the family Qt
    // reports.
    const QString own = nameRecord(raw.fontTable("name"), 1);
    return own.isEmpty() ? family : own;
}

std::optional<QString> FontLoader::fontFilePath(const QString& name) {
    const Tables& t = tables();
    const auto hit = t.registry.constFind(resolveFontName(name));
    if (hit != t.registry.constEnd()) return hit.value();
    // Falls back to the file stem, compared without case against the untrimmed name; the first
    // match in family-name order wins.
    for (const QString& path : t.registry)
        if (QFileInfo(path).completeBaseName().compare(name, Qt::CaseInsensitive) == 0) return path;
    return std::nullopt;
}

} // namespace norvelin
