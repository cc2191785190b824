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
    static QStringList nameFilters();

private:
    Dialogs& m_dialogs;
    OnImport m_onImport;
    bool m_isPresented = false;
};

} // namespace norvelin
