#pragma once
#include <QMap>
#include <QString>

#include <optional>

namespace norvelin {

class Logger;

// Registers the caption fonts shipped beside the binary and maps requested names to them.
// Registration is deterministic: files are taken in name order and, for a family, the regular
// face wins over other faces, so an export always attaches the same file.
// Needs a QGuiApplication. Filled once at start-up on the GUI thread, only read afterwards.
class FontLoader {
public:
    // Registers every .ttf/.otf of the application's fonts folder (fontsDirectory()).
    static bool loadFonts();
    // The same for a given folder (not recursive). Returns whether any family was recorded.
    static bool loadFonts(const QString& folder);

    // Records the families of a registered font file (fontId from QFontDatabase::addApplicationFont).
    static void registerDescriptors(const QString& path, int fontId);

    static QString resolveFontName(const QString& name);
    static std::optional<QString> fontFilePath(const QString& name); // a local file path
    // The family as a renderer that reads the registered file itself (libass, with the file attached)
    // finds it: the file's own Windows family name, which may differ from the one Qt shows
    // ("TeXGyreHeros" for "TeX Gyre Heros"). A family without a registered file keeps its resolved name.
    static QString fileFamilyName(const QString& name);

    // "fonts" beside the executable, or share/norvelin/fonts of an installed tree; empty when neither exists.
    static QString fontsDirectory();

    // The tables, for inspection.
    static QMap<QString, QString> registry();      // family -> file path
    static QMap<QString, QString> aliases();       // lower-case name -> family

    // Where the messages go (nullptr: the shared logger).
    static void setLogger(Logger* logger);
};

} // namespace norvelin
