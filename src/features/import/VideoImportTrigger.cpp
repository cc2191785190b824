#include "features/import/VideoImportTrigger.h"

#include "app/Dialogs.h"
#include "foundation/Localization.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>

namespace norvelin {

VideoImportTrigger::VideoImportTrigger(Dialogs& dialogs, OnImport onImport)
    : m_dialogs(dialogs), m_onImport(std::move(onImport)) {}

QStringList VideoImportTrigger::moviePatterns() {
    QSet<QString> patterns;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        if (!type.name().startsWith(QStringLiteral("video/"))) continue;
        for (const QString& glob : type.globPatterns())
            if (glob.startsWith(QStringLiteral("*."))) patterns.insert(glob);
    }
    // The shared MIME database of a minimal system may lack some; these are always offered.
    for (const char* glob : {"*.mp4", "*.m4v", "*.mov", "*.qt", "*.mkv", "*.webm", "*.avi", "*.mpg", "*.mpeg", "*.ts",
                             "*.m2ts", "*.mts", "*.wmv", "*.flv", "*.ogv", "*.3gp"})
        patterns.insert(QString::fromLatin1(glob));
    QStringList sorted(patterns.cbegin(), patterns.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QStringList VideoImportTrigger::nameFilters() {
    QStringList patterns = moviePatterns();
    // File names on Linux are case-sensitive; camera files are often "CLIP.MP4".
    const QStringList lower = patterns;
    for (const QString& glob : lower)
        if (glob.toUpper() != glob) patterns << glob.toUpper();
    return {localized(QStringLiteral("Vídeos")) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
}

bool VideoImportTrigger::isMovieFile(const QString& path) {
    // The same test as the open dialog's, so a glob such as "*.anim[1-9j]" counts too.
    return matchesNameFilter(path, nameFilters().constFirst());
}

bool VideoImportTrigger::acceptChosenMovie(Dialogs& dialogs, QWidget* parent, const QString& path) {
    if (isMovieFile(path)) return true;
    // A chooser that let any name through (a typed path): nothing is imported.
    dialogs.alert(parent, {localizedFormat(QStringLiteral("“%@” não é um vídeo"), {QFileInfo(path).fileName()}),
                           localized(QStringLiteral("Escolha um arquivo de vídeo, como MP4, MKV, MOV ou AVI.")),
                           {}});
    return false;
}

void VideoImportTrigger::present(QWidget* parent) {
    m_isPresented = true;
    const auto path = m_dialogs.chooseOpenFile(parent, {localized(QStringLiteral("Selecionar vídeo")), nameFilters()});
    m_isPresented = false;
    if (!path || path->isEmpty()) return;
    if (!acceptChosenMovie(m_dialogs, parent, *path)) return;
    // On Linux access is whether the file can be read now.
    const QFileInfo info(*path);
    const bool accessStarted = info.isFile() && info.isReadable();
    if (m_onImport) m_onImport(*path, accessStarted);
}

} // namespace norvelin
