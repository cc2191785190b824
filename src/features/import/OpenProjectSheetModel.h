#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

namespace norvelin {

class Dialogs;

// A project chosen in the open-project sheet: a project file with the video to open it with, or a
// bundle that carries its video.
struct OpenProjectSelection {
    struct Config {
        QString projectPath;
        QString videoPath;
        bool operator==(const Config&) const = default;
    };
    struct Bundle {
        QString bundlePath;
        bool operator==(const Bundle&) const = default;
    };
    std::variant<Config, Bundle> value;
    bool operator==(const OpenProjectSelection&) const = default;
};

// The open-project sheet's state and actions; the sheet widget only shows them. One model serves
// one presentation. Files are chosen through the dialogs; the project file is read off the GUI thread.
class OpenProjectSheetModel : public QObject {
    Q_OBJECT
public:
    struct PendingConfig {
        QString project;
        QString video;
    };

    OpenProjectSheetModel(Dialogs& dialogs, std::function<void()> onCancel,
                          std::function<void(const OpenProjectSelection&)> onOpen, QObject* parent = nullptr);

    // The window the choosers and the alert are modal to.
    void setWindow(QWidget* window) { m_window = window; }

    const std::optional<QString>& projectPath() const { return m_projectPath; }
    const std::optional<QString>& videoPath() const { return m_videoPath; }
    bool isBundle() const { return m_isBundle; }
    bool showMismatchAlert() const { return m_showMismatchAlert; }
    const std::optional<PendingConfig>& pendingConfigOpen() const { return m_pendingConfigOpen; }
    const std::optional<QString>& loadErrorMessage() const { return m_loadErrorMessage; }
    // A project file is being read.
    bool isChecking() const { return m_checking; }
    bool canOpenProject() const;

    static QStringList projectNameFilters();
    static QStringList videoNameFilters();
    static bool isBundlePath(const QString& path);

    void chooseProjectFile();
    void chooseVideoFile();
    void openSelectedProject();
    void cancel();
    // The mismatch alert's answers, in its order: "Trocar vídeo", "Continuar mesmo assim", "Cancelar".
    void answerMismatch(int button);

signals:
    void changed();

private:
    void checkedProject(const QString& project, const QString& video, std::optional<QString> error, bool matches);
    void presentMismatchAlert();

    Dialogs& m_dialogs;
    std::function<void()> m_onCancel;
    std::function<void(const OpenProjectSelection&)> m_onOpen;
    QPointer<QWidget> m_window;
    std::optional<QString> m_projectPath;
    std::optional<QString> m_videoPath;
    bool m_isBundle = false;
    bool m_showMismatchAlert = false;
    std::optional<PendingConfig> m_pendingConfigOpen;
    std::optional<QString> m_loadErrorMessage;
    bool m_checking = false;
    int m_checkSerial = 0;
};

} // namespace norvelin
