/*
 * Looks up translated texts by key in folders of compiled .qm tables, under the compiled-in
 * ":/i18n" root unless another root is given. The folder is chosen by the app-language setting or
 * a given locale, or by matching the system languages to the available folders. Translators are
 * loaded once per folder and cached for the whole process. formatLocalized then fills printf-style
 * placeholders, including numbered "%n$" ones, with locale-aware numbers. installQtTranslation
 * swaps Qt's own translation tables in the application.
 */
#include "foundation/Localization.h"

#include "foundation/GeneralState.h"

#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QMutex>
#include <QTranslator>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace norvelin {

namespace {

const char kContext[] = "Norvelin";
// The language the keys are written in; the main bundle falls back to it.
const QString kDevelopmentLanguage = QStringLiteral("pt-BR");

// For "pt_BR" split on '_' this gives "pt"; when the separator is absent the whole identifier
// comes back.
QString firstNonEmptyPiece(const QString& identifier, QChar separator) {
    const QStringList pieces = identifier.split(separator, Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

bool folderExists(const QString& root, const QString& name) {
    // Names with '/' or ".." are refused, so a language text cannot reach a folder outside root.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")) return false;
    return QFileInfo(root + QLatin1Char('/') + name).isDir();
}

// The main bundle's own choice: the system's preferred languages against the available folders,
// then the same language in any region, then the development language.
QString mainBundleFolder(const QString& root, const QStringList& preferred = QLocale::system().uiLanguages()) {
    // First pass: for "pt_BR" the candidates are "pt_BR", "pt-BR", "pt" and "pt_BR" again, so a
    // "pt-BR" folder matches.
    for (const QString& language : preferred)
        for (const QString& candidate : localizationCandidates(language))
            if (folderExists(root, candidate)) return root + QLatin1Char('/') + candidate;
    // Folders are scanned in name order, so when several regions share a language the first one by
    // name wins.
    const QStringList available = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& language : preferred) {
        // "pt_PT" reduces to "pt", which matches a "pt-BR" folder because that folder's first
        // piece is "pt" too.
        const QString code = firstNonEmptyPiece(firstNonEmptyPiece(language, QLatin1Char('_')), QLatin1Char('-'));
        for (const QString& folder : available)
            if (!code.isEmpty() && firstNonEmptyPiece(folder, QLatin1Char('-')).compare(code, Qt::CaseInsensitive) == 0)
                return root + QLatin1Char('/') + folder;
    }
    if (folderExists(root, kDevelopmentLanguage)) return root + QLatin1Char('/') + kDevelopmentLanguage;
    return {};
}

// The folder the main bundle takes for these languages, asked for by every text shown: looked up once in
// the compiled-in resources, which never change; a folder on disk is looked at each time.
QString cachedMainBundleFolder(const QString& root) {
    const QStringList preferred = QLocale::system().uiLanguages();
    // Only resource roots start with ':'. Folders on disk are chosen again on each call, so a
    // folder added at run time is found.
    if (!root.startsWith(QLatin1Char(':'))) return mainBundleFolder(root, preferred);
    // The key holds the languages as well as the root, so a change in the system's languages gets
    // its own entry.
    const QString key = root + QLatin1Char('\n') + preferred.join(QLatin1Char('\n'));
    static QMutex mutex;
    static auto* cache = new QHash<QString, QString>; // kept for the life of the process
    QMutexLocker lock(&mutex);
    auto it = cache->constFind(key);
    if (it == cache->constEnd()) it = cache->insert(key, mainBundleFolder(root, preferred));
    return *it;
}

// Compiled tables are immutable resources, so each folder's translators are loaded once.
using Tables = std::vector<std::unique_ptr<QTranslator>>;

const Tables& tablesFor(const QString& folder) {
    static QMutex mutex;
    // Each folder's tables sit behind a shared_ptr, so the reference handed out stays valid when
    // the hash grows and rehashes.
    static auto* cache = new QHash<QString, std::shared_ptr<Tables>>; // kept for the life of the process
    QMutexLocker lock(&mutex);
    auto it = cache->find(folder);
    if (it == cache->end()) {
        auto tables = std::make_shared<Tables>();
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            auto translator = std::make_unique<QTranslator>();
            // A file that fails to load is skipped; a folder whose .qm files all fail gives an
            // empty list, and lookups there return the key.
            if (translator->load(QDir(folder).filePath(file))) tables->push_back(std::move(translator));
        }
        it = cache->insert(folder, std::move(tables));
    }
    // The lock is released on return, but nothing is ever removed from the cache, so the reference
    // stays valid.
    return **it;
}

// For system, the empty bundle is returned, and localizedString checks it with isMain() to find
// the folder.
LocalizationBundle bundleForSetting(AppLanguagePreference preference) {
    switch (preference) {
    case AppLanguagePreference::ptBR: return localizationBundle(QStringLiteral("pt-BR"));
    case AppLanguagePreference::en: return localizationBundle(QStringLiteral("en"));
    case AppLanguagePreference::system: break;
    }
    return {};
}

QLocale formattingLocaleForSetting(AppLanguagePreference preference) { return interfaceLocale(preference); }

// --- the substituter ---------------------------------------------------------------------------

struct Spec {
    int position = 0;       // 1-based when given as "%n$"
    bool leftAlign = false;
    bool zeroPad = false;
    bool plusSign = false;
    int width = -1;
    int precision = -1;
    QChar conversion;
};

bool isConversion(QChar c) {
    static const QString conversions = QStringLiteral("@diuxXofFeEgGsc");
    return conversions.contains(c);
}

// Reads a placeholder starting just after '%'. Returns the index after it, or -1 when the text
// there is not a placeholder (then it is copied as written).
qsizetype parseSpec(const QString& format, qsizetype i, Spec& spec) {
    const qsizetype n = format.size();
    // At most six digits are read, so a very large width or position cannot overflow int. A return
    // of -1 means no digit was there.
    auto readNumber = [&](qsizetype& at) {
        qint64 value = 0;
        const qsizetype start = at;
        while (at < n && format[at].isDigit() && at - start < 6) value = value * 10 + format[at++].digitValue();
        return at == start ? -1 : int(value);
    };
    qsizetype at = i;
    {
        qsizetype probe = at;
        const int number = readNumber(probe);
        // A number is a position only when '$' follows it. In "%5d" the 5 is read again below as
        // the width.
        if (number > 0 && probe < n && format[probe] == QLatin1Char('$')) {
            spec.position = number;
            at = probe + 1;
        }
    }
    for (; at < n; ++at) {
        const QChar c = format[at];
        if (c == QLatin1Char('-')) spec.leftAlign = true;
        else if (c == QLatin1Char('0')) spec.zeroPad = true;
        else if (c == QLatin1Char('+')) spec.plusSign = true;
        else if (c == QLatin1Char(' ') || c == QLatin1Char('#') || c == QLatin1Char('\'')) continue;
        else break;
    }
    // Width stays -1 when there are no digits. A '*' is not a flag or a digit, so parseSpec
    // returns -1 and the text is copied as written.
    spec.width = readNumber(at);
    if (at < n && format[at] == QLatin1Char('.')) {
        ++at;
        spec.precision = readNumber(at);
        // "%.f" has a dot but no digits, so the precision is 0, as in C.
        if (spec.precision < 0) spec.precision = 0;
    }
    while (at < n && QStringLiteral("hlqLzjt").contains(format[at])) ++at;
    // Length modifiers such as "ll" are skipped above and have no effect; a missing or unknown
    // conversion letter makes the text literal.
    if (at >= n || !isConversion(format[at])) return -1;
    spec.conversion = format[at];
    return at + 1;
}

QString pad(QString text, const Spec& spec, bool numeric) {
    if (spec.width <= 0 || text.size() >= spec.width) return text;
    const qsizetype missing = spec.width - text.size();
    if (spec.leftAlign) return text + QString(missing, QLatin1Char(' '));
    if (spec.zeroPad && numeric) {
        // Zeros go after the sign: "-3.1" padded to width 5 becomes "-03.1".
        const qsizetype signAt = (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) ? 1 : 0;
        return text.insert(signAt, QString(missing, QLatin1Char('0')));
    }
    return QString(missing, QLatin1Char(' ')) + text;
}

bool isTextual(const QVariant& value) {
    const int type = value.typeId();
    return type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QChar ||
           type == QMetaType::QUrl || !value.isValid();
}

QString render(const Spec& spec, const QVariant& value, const QLocale& locale) {
    const QChar c = spec.conversion;
    // '@' and 's' both print the value's toString(); an invalid QVariant prints as empty text.
    if (c == QLatin1Char('@') || c == QLatin1Char('s')) return pad(value.toString(), spec, false);
    if (c == QLatin1Char('c')) {
        const QString text = value.toString();
        // 'c' keeps only the first character of the value's text.
        return pad(text.isEmpty() ? text : text.left(1), spec, false);
    }
    bool ok = false;
    if (c == QLatin1Char('f') || c == QLatin1Char('F') || c == QLatin1Char('e') || c == QLatin1Char('E') ||
        c == QLatin1Char('g') || c == QLatin1Char('G')) {
        // Text values are never read as numbers: ok stays false, so "%f" with "abc" prints "abc"
        // unchanged.
        const double number = isTextual(value) ? 0.0 : value.toDouble(&ok);
        // A value that cannot be converted prints as its toString(), without padding.
        if (!ok) return value.toString();
        QString text = locale.toString(number, c.toLatin1(), spec.precision < 0 ? 6 : spec.precision);
        if (spec.plusSign && number >= 0) text.prepend(locale.positiveSign());
        return pad(text, spec, true);
    }
    if (c == QLatin1Char('x') || c == QLatin1Char('X') || c == QLatin1Char('o') || c == QLatin1Char('u')) {
        const qulonglong number = isTextual(value) ? 0 : value.toULongLong(&ok);
        if (!ok) return value.toString();
        if (c == QLatin1Char('u')) return pad(locale.toString(number), spec, true);
        QString text = QString::number(number, c == QLatin1Char('o') ? 8 : 16);
        if (c == QLatin1Char('X')) text = text.toUpper();
        return pad(text, spec, true);
    }
    // d, i
    qlonglong number = 0;
    if (!isTextual(value)) {
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            const double d = value.toDouble();
            // The range check keeps the cast to qlonglong defined: 3.9 becomes 3, while NaN or
            // 1e19 prints as the value's own text.
            ok = std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18;
            number = ok ? qlonglong(d) : 0; // truncates like a C conversion
        } else {
            number = value.toLongLong(&ok);
        }
    }
    // Strings, invalid values and anything toLongLong rejects print as their text, not as 0.
    if (!ok) return value.toString();
    QString text = locale.toString(number);
    if (spec.plusSign && number >= 0) text.prepend(locale.positiveSign());
    return pad(text, spec, true);
}

} // namespace

QString defaultLocalizationRoot() { return QStringLiteral(":/i18n"); }

QLocale interfaceLocale(AppLanguagePreference preference, const QLocale& system, const QString& root) {
    switch (preference) {
    case AppLanguagePreference::ptBR: return QLocale(QStringLiteral("pt_BR"));
    case AppLanguagePreference::en: return QLocale(QStringLiteral("en"));
    case AppLanguagePreference::system: break;
    }
    // Only the system choice looks at folders: the system's languages are matched in the same way
    // as for the main bundle.
    const QString folder = mainBundleFolder(root, system.uiLanguages());
    const QLocale shown(folder.isEmpty() ? kDevelopmentLanguage : QFileInfo(folder).fileName());
    // The system's own locale keeps its region's formats when its language is the one shown; a language
    // the app has no texts for (German, or the C locale) gives way to the one shown instead.
    return system.language() == shown.language() ? system : shown;
}

QStringList localizationCandidates(const QString& identifier) {
    // The identifier comes first, then its hyphen form, then its parts before '_' and before '-'.
    // Duplicates such as "en-US" for "en-US" do no harm, because folders are tried in order.
    QStringList candidates{identifier, QString(identifier).replace(QLatin1Char('_'), QLatin1Char('-'))};
    const QString underscorePiece = firstNonEmptyPiece(identifier, QLatin1Char('_'));
    if (!underscorePiece.isEmpty()) candidates << underscorePiece;
    const QString hyphenPiece = firstNonEmptyPiece(identifier, QLatin1Char('-'));
    if (!hyphenPiece.isEmpty()) candidates << hyphenPiece;
    return candidates;
}

LocalizationBundle localizationBundle(const QString& identifier, const QString& root) {
    for (const QString& candidate : localizationCandidates(identifier))
        if (folderExists(root, candidate)) return {root + QLatin1Char('/') + candidate};
    return {};
}

QString localizedString(const QString& key, const LocalizationBundle& bundle, const QString& root) {
    // Only the main bundle uses the cached folder choice; an explicit bundle names its folder
    // directly.
    const QString folder = bundle.isMain() ? cachedMainBundleFolder(root) : bundle.path;
    if (folder.isEmpty()) return key;
    for (const auto& table : tablesFor(folder)) {
        // Tables are asked in file-name order and the first non-empty text wins; a key that no
        // table has comes back unchanged.
        const QString text = table->translate(kContext, key.toUtf8().constData());
        if (!text.isEmpty()) return text;
    }
    return key;
}

QString localized(const QString& key, const std::optional<QLocale>& locale) {
    // An explicit locale chooses the texts by its name, for example "pt_BR". Otherwise the
    // app-language setting chooses them.
    const LocalizationBundle bundle =
        locale ? localizationBundle(locale->name()) : bundleForSetting(GeneralState::shared().appLanguage());
    return localizedString(key, bundle);
}

QString localizedFormat(const QString& key, const QVariantList& arguments, const std::optional<QLocale>& locale) {
    const QString format = localized(key, locale);
    // The setting's interface locale also sets number formats, so a pt_BR choice prints 1.5 as
    // "1,5".
    const QLocale formatting = locale ? *locale : formattingLocaleForSetting(GeneralState::shared().appLanguage());
    return formatLocalized(format, arguments, formatting);
}

QString formatLocalized(const QString& format, const QVariantList& arguments, const QLocale& locale) {
    QString out;
    out.reserve(format.size() + 16 * arguments.size());
    qsizetype next = 0; // the argument an unnumbered placeholder takes
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        // "%%" gives one '%' and takes no argument.
        if (i + 1 < n && format[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i += 2;
            continue;
        }
        Spec spec;
        const qsizetype end = parseSpec(format, i + 1, spec);
        // Text that is not a placeholder, such as "100% off", keeps its '%' as written.
        if (end < 0) {
            out += c;
            ++i;
            continue;
        }
        // Unnumbered placeholders count only among themselves: in "%2$s %s %s" the unnumbered ones
        // take arguments 0 and 1.
        const qsizetype index = spec.position > 0 ? spec.position - 1 : next++;
        if (index < arguments.size()) out += render(spec, arguments[index], locale);
        else out += QStringView(format).mid(i, end - i); // no such argument: leave it visible
        i = end;
    }
    return out;
}

bool installQtTranslation(const QLocale& locale) {
    static QTranslator* installed = nullptr;
    static QTranslator* gaps = nullptr;
    // Tables from an earlier call are removed and deleted before new ones are installed, so
    // switching language leaves no stale tables.
    for (QTranslator** table : {&installed, &gaps})
        if (*table) {
            QCoreApplication::removeTranslator(*table);
            delete std::exchange(*table, nullptr);
        }
    // Both checks use the language only, so pt_PT and pt_BR both take the supplement and the
    // Brazilian fallback below.
    const bool portuguese = locale.language() == QLocale::Portuguese;
    // Texts Qt's Portuguese table leaves in English (the file dialog's folder type); installed first, so
    // that Qt's table, installed after it, is asked first for everything else.
    if (portuguese) {
        auto supplement = std::make_unique<QTranslator>();
        if (supplement->load(QStringLiteral(":/i18n/pt-BR/qt-gaps.qm"))) {
            gaps = supplement.release();
            QCoreApplication::installTranslator(gaps);
        }
    }
    auto translator = std::make_unique<QTranslator>();
    // Qt's own tables are read from Qt's translations folder, not from the application's
    // resources.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt's Portuguese table is Brazilian: other Portuguese regions take it too.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)
        && !(portuguese && translator->load(QStringLiteral("qtbase_pt_BR"), folder)))
        return false;
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

} // namespace norvelin
