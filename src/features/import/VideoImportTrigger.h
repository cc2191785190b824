#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace norvelin {

class Dialogs;

// The video file picker: one movie file, handed with whether it can be read to the callback that
// imports it. Presenting it again while an import runs starts another import.
class VideoImportTrigger {
public:
    using OnImport = std::function<void(const QString& path, bool accessStarted)>;

    VideoImportTrigger(Dialogs& dialogs, OnImport onImport);

    bool isPresented() const { return m_isPresented; }
    // Shows the picker (modal to parent); a cancelled picker calls nothing.
    void present(QWidget* parent);

    // The glob patterns of every video type the system knows, e.g. "*.mp4".
    static QStringList moviePatterns();
    // The one filter every video chooser offers (the start screen's picker, the open-project sheet).
    static QStringList nameFilters();
    // Whether a file's name is one of those types, in any case ("CLIP.MP4").
    static bool isMovieFile(const QString& path);
    // Refuses a chosen file that is not a video with an alert; true when it is one.
    static bool acceptChosenMovie(Dialogs& dialogs, QWidget* parent, const QString& path);

private:
    Dialogs& m_dialogs;
    OnImport m_onImport;
    bool m_isPresented = false;
};

} // namespace norvelin
