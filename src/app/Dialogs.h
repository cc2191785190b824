#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace norvelin {

struct SaveDialogRequest {
    QString title;
    QString proposedName; // file name with its extension
    QString suffix;       // the only extension offered, without the dot; empty: any name
};

struct OpenDialogRequest {
    QString title;
    QStringList nameFilters; // "Vídeos (*.mp4 *.mkv)"
};

enum class AlertButtonRole { normal, destructive, cancel };

struct AlertButton {
    QString text;
    AlertButtonRole role = AlertButtonRole::normal;
};

struct AlertRequest {
    QString title;
    QString message;
    QList<AlertButton> buttons; // empty: one "OK"
};

// Every modal question the shell asks, behind one interface so tests script the answers.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen path, or nothing when the user did not confirm.
    virtual std::optional<QString> chooseSaveFile(QWidget* parent, const SaveDialogRequest& request) = 0;
    virtual std::optional<QString> chooseOpenFile(QWidget* parent, const OpenDialogRequest& request) = 0;
    // The index of the pressed button; -1 when the alert was closed without one.
    virtual int alert(QWidget* parent, const AlertRequest& request) = 0;
};

// Whether a file's name matches one of the patterns of a name filter such as "Vídeos (*.mp4 *.mkv)"
// (case-insensitively); a filter without patterns, or "*", matches every name.
bool matchesNameFilter(const QString& path, const QString& nameFilter);

// QFileDialog and QMessageBox. The open dialog refuses a typed name that its chosen filter does not
// match, and stays open.
class QtDialogs final : public Dialogs {
public:
    std::optional<QString> chooseSaveFile(QWidget* parent, const SaveDialogRequest& request) override;
    std::optional<QString> chooseOpenFile(QWidget* parent, const OpenDialogRequest& request) override;
    int alert(QWidget* parent, const AlertRequest& request) override;
};

} // namespace norvelin
