/*
 * Tests the font loader against real font files. Each test copies system DejaVu fonts, or the
 * fonts shipped with the build, into a temporary folder under chosen names and calls loadFonts. It
 * then checks the family-to-file registry, the alias table, name resolution and file lookup. The
 * loader's tables and logger are reached through static calls, so the fixture installs its own
 * logger before each test and removes it afterwards. A recording sink captures what the loader
 * logs so the tests can compare it message by message.
 */
#include "foundation/FontLoader.h"
#include "foundation/Logger.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <syslog.h>

using namespace norvelin;

namespace {

// Fixture fonts come from this system folder, and copy asserts that each one exists, so a machine
// without the DejaVu fonts fails these tests instead of skipping them.
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");

class RecordingSink : public LogSink {
public:
    bool accepts(int) const override { return true; }
    void write(int priority, const QString& text) override {
        // Keep the message part: the last line of info and warning lines, the message of error lines.
        const QStringList lines = text.split('\n');
        // QStringList::value returns an empty string instead of failing when an error text has
        // fewer than four lines, so an oddly shaped error entry is recorded as an empty message.
        messages << (lines[0].contains("ERROR") ? lines.value(3) : lines.last());
        priorities << priority;
    }
    // Filled in step with priorities, so the same index in both lists describes one write.
    QStringList messages;
    QList<int> priorities;
};

// Each test gets a fresh folder of font files and a logger that records what the loader says.
class FontLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        FontLoader::setLogger(&logger);
    }
    // The logger is a member of this fixture and is destroyed with it, so the static loader must
    // not keep pointing at it for the next test.
    void TearDown() override { FontLoader::setLogger(nullptr); }

    // The copy is named apart from its source, which lets a test choose the extension, case and
    // sort order independently of the font's real family.
    void copy(const QString& source, const QString& name) {
        ASSERT_TRUE(QFile::exists(source)) << "missing fixture font " << source.toStdString();
        ASSERT_TRUE(QFile::copy(source, dir.filePath(name))) << name.toStdString();
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    static QString shippedFonts() { return QStringLiteral(NORVELIN_TEST_APP_FONTS); }

    QTemporaryDir dir;
    // Declared before logger because members are built in declaration order and the logger is
    // built from this sink.
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    Logger logger{sink};
};

} // namespace

TEST_F(FontLoaderTest, RegistersOnlyTtfAndOtfInNameOrder) {
    copy(kDejaVu + "DejaVuSansMono.ttf", "b.otf");
    copy(kDejaVu + "DejaVuSans.ttf", "A.TTF");
    copy(kDejaVu + "DejaVuSans.ttf", "c.woff");
    write("notes.txt", "not a font");
    ASSERT_TRUE(FontLoader::loadFonts(dir.path()));

    EXPECT_EQ(sink->messages.value(0), "Found 4 files");
    QStringList loading;
    for (const QString& m : sink->messages)
        if (m.startsWith("Loading font: ") || m.startsWith("Loaded: ")) loading << m;
    EXPECT_EQ(loading, (QStringList{"Loading font: A.TTF", "Loaded: A.TTF", "Loading font: b.otf", "Loaded: b.otf"}));
    EXPECT_TRUE(sink->messages.contains("Font family: DejaVu Sans"));
    EXPECT_TRUE(sink->messages.contains("Font name: DejaVuSans"));
    EXPECT_EQ(FontLoader::registry().value("DejaVu Sans"), path("A.TTF"));
    EXPECT_EQ(FontLoader::registry().value("DejaVu Sans Mono"), path("b.otf"));
    // Keys are family names, so two files of different families give two entries.
    EXPECT_EQ(FontLoader::registry().size(), 2);
}

TEST_F(FontLoaderTest, MontserratAliasesResolveToTheFamily) {
    if (!QFile::exists(shippedFonts() + "/Montserrat_400Regular.ttf")) GTEST_SKIP() << "Montserrat missing (run scripts/setup)";
    copy(shippedFonts() + "/Montserrat_400Regular.ttf", "Montserrat-Bold.ttf");
    ASSERT_TRUE(FontLoader::loadFonts(dir.path()));
    // Lookups ignore case and surrounding spaces, and the file stem "Montserrat-Bold" is an alias
    // of the family found inside the file.
    for (const char* name : {"montserrat", "MONTSERRAT", "montserrat-bold", "  Montserrat  ", "Montserrat"})
        EXPECT_EQ(FontLoader::resolveFontName(name), "Montserrat") << name;
    EXPECT_EQ(FontLoader::fontFilePath("montserrat-bold"), path("Montserrat-Bold.ttf"));
    EXPECT_EQ(FontLoader::fontFilePath("Montserrat"), path("Montserrat-Bold.ttf"));
}

TEST_F(FontLoaderTest, VcrOsdStemGivesTheVcrAlias) {
    // The file holds DejaVu Sans Mono, so only its stem VcrOsdMono can produce the spaced alias,
    // which then resolves to the family the file really contains.
    copy("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "VcrOsdMono.ttf");
    ASSERT_TRUE(FontLoader::loadFonts(dir.path()));
    EXPECT_EQ(FontLoader::resolveFontName("vcr osd mono"), "DejaVu Sans Mono");
    EXPECT_EQ(FontLoader::resolveFontName("VCR OSD Mono"), "DejaVu Sans Mono");
    EXPECT_EQ(FontLoader::fontFilePath("VCR OSD Mono"), path("VcrOsdMono.ttf"));
}

TEST_F(FontLoaderTest, LookupsFallBackWithoutFailing) {
    copy(kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
    ASSERT_TRUE(FontLoader::loadFonts(dir.path()));
    // Blank input resolves to an empty name and an unknown name comes back trimmed and unchanged.
    // File lookups for either give no value rather than failing.
    EXPECT_EQ(FontLoader::resolveFontName(""), "");
    EXPECT_EQ(FontLoader::resolveFontName("   \n"), "");
    EXPECT_EQ(FontLoader::resolveFontName(" Arial "), "Arial");
    EXPECT_EQ(FontLoader::fontFilePath("Arial"), std::nullopt);
    EXPECT_EQ(FontLoader::fontFilePath(""), std::nullopt);
    EXPECT_EQ(FontLoader::fontFilePath("dejavusans"), path("DejaVuSans.ttf"));   // the stem alias
    EXPECT_EQ(FontLoader::fontFilePath("dejavu sans"), path("DejaVuSans.ttf")); // the family, any case
}

// Both files are the same regular face, so the one later in name order overwrites the entry.
TEST_F(FontLoaderTest, SameFamilyLaterRegularFileWins) {
    copy(kDejaVu + "DejaVuSans.ttf", "x1.ttf");
    copy(kDejaVu + "DejaVuSans.ttf", "x2.ttf");
    ASSERT_TRUE(FontLoader::loadFonts(dir.path()));
    EXPECT_EQ(FontLoader::registry().value("DejaVu Sans"), path("x2.ttf"));
}

TEST_F(FontLoaderTest, RegularFaceKeepsItsFamilyWhateverTheOrder) {
    // Bold faces sort both before and after the regular one, and the regular face keeps the family
    // entry either way.
    copy(kDejaVu + "DejaVuSans-Bold.ttf", "0-Bold.ttf");
    copy(kDejaVu + "DejaVuSans.ttf", "5-Regular.ttf");
    copy(kDejaVu + "DejaVuSans-Bold.ttf", "9-Bold.ttf");
    ASSERT_TRUE(FontLoader::loadFonts(dir.path()));
    EXPECT_EQ(FontLoader::registry().value("DejaVu Sans"), path("5-Regular.ttf"));
    EXPECT_EQ(FontLoader::fontFilePath("DejaVu Sans"), path("5-Regular.ttf"));
    // Every face stays reachable by its own file name.
    EXPECT_EQ(FontLoader::resolveFontName("9-bold"), "DejaVu Sans");
}

TEST_F(FontLoaderTest, ABrokenFileIsReportedAndTheOthersStillLoad) {
    // 2048 copies of one byte are not a font, so the loader logs the error with the file name and
    // goes on to the next file.
    write("broken.ttf", QByteArray(2048, '\x5a'));
    copy(kDejaVu + "DejaVuSans.ttf", "good.ttf");
    ASSERT_TRUE(FontLoader::loadFonts(dir.path()));
    EXPECT_TRUE(sink->messages.contains("Error loading font broken.ttf: Unknown error"));
    EXPECT_EQ(FontLoader::registry().keys(), QStringList{"DejaVu Sans"});
}

TEST_F(FontLoaderTest, AnUnreadableFolderWarnsAndEmptiesTheTables) {
    copy(kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
    // A first successful load fills the tables, so that the emptying caused by the failed load
    // below can be seen.
    ASSERT_TRUE(FontLoader::loadFonts(dir.path()));
    EXPECT_FALSE(FontLoader::loadFonts(dir.path() + "/missing"));
    EXPECT_EQ(sink->messages.last(), "Resource files not found");
    EXPECT_EQ(sink->priorities.last(), LOG_ERR);
    EXPECT_TRUE(FontLoader::registry().isEmpty());
    EXPECT_TRUE(FontLoader::aliases().isEmpty());
    // With the alias table empty, the stem alias no longer maps, and the name is returned exactly
    // as given.
    EXPECT_EQ(FontLoader::resolveFontName("dejavusans"), "dejavusans");
}

TEST_F(FontLoaderTest, AFolderWithoutFontsRegistersNothing) {
    write("readme.txt", "x");
    // A folder without fonts loads nothing and reports failure, and its only message is the file
    // count.
    EXPECT_FALSE(FontLoader::loadFonts(dir.path()));
    EXPECT_EQ(sink->messages, QStringList{"Found 1 files"});
}

// For each family the built-in templates ask for, checks the shipped substitute it resolves to,
// the family name stored inside that file, and the file itself.
TEST_F(FontLoaderTest, ShippedFontsCoverEveryBuiltInTemplate) {
    const QString fonts = shippedFonts();
    if (!QFileInfo(fonts).isDir()) GTEST_SKIP() << "no fonts in the build tree (run scripts/setup)";
    ASSERT_TRUE(FontLoader::loadFonts(fonts));
    struct Case {
        const char* templateFamily;
        const char* family;
        const char* file;
        const char* fileFamily; // as libass finds it in the file (its Windows family name)
    } const cases[] = {
        {"Montserrat", "Montserrat", "Montserrat_400Regular.ttf", "Montserrat"},
        {"VCR OSD Mono", "VT323", "VT323_400Regular.ttf", "VT323"},
        {"Helvetica", "TeX Gyre Heros", "texgyreheros-regular.otf", "TeXGyreHeros"},
        {"Avenir", "TeX Gyre Adventor", "texgyreadventor-regular.otf", "TeX Gyre Adventor"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FontLoader::resolveFontName(c.templateFamily), c.family) << c.templateFamily;
        EXPECT_EQ(FontLoader::fileFamilyName(c.templateFamily), c.fileFamily) << c.templateFamily;
        const auto file = FontLoader::fontFilePath(c.templateFamily);
        ASSERT_TRUE(file.has_value()) << c.templateFamily;
        EXPECT_EQ(QFileInfo(*file).fileName(), c.file);
    }
    EXPECT_TRUE(QFileInfo(fonts + "/licenses").isDir());
    EXPECT_GE(QDir(fonts + "/licenses").entryList(QDir::Files).size(), 3);
}
