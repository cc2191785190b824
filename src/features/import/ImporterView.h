#pragma once
#include "storage/ProjectRecentEntry.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvelin {

class AppButton;
class GlobalAppState;
class ImporterState;

// The start screen: the app's name, "Selecionar vídeo", "Abrir projeto…" and the five most recent
// projects. It holds no logic: it reads the import state and the recent list and hands choices on.
class ImporterView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRecentRows = 5;

    struct Callbacks {
        std::function<void()> onSelectVideo;
        std::function<void()> onOpenProject;                           // none: no open-project link
        std::function<void(const ProjectRecentEntry&)> onResumeRecent; // none: resuming does nothing
    };

    ImporterView(ImporterState& importerState, GlobalAppState& appState, Callbacks callbacks, QWidget* parent = nullptr);

    AppButton* selectButton() const { return m_select; }
    QPushButton* openProjectLink() const { return m_openProject; }
    // The rows' resume and remove buttons, newest entry first.
    QList<QPushButton*> resumeButtons() const;
    QList<QPushButton*> removeButtons() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The start screen's parts, top to bottom: the main column's, then the tip under it.
    void addHeading(QVBoxLayout& column);
    void addFeatureLine(QVBoxLayout& column);
    void addSelectButton(QVBoxLayout& column);
    void addOpenProjectLink(QVBoxLayout& column);
    void addMissingToolNotice(QVBoxLayout& column);
    void addRecentProjects(QVBoxLayout& column);
    void addRecentsDivider(QVBoxLayout& column);
    QVBoxLayout* buildTipArea();
    void rebuildRecents();
    void syncEnabled();
    QWidget* recentRow(const ProjectRecentEntry& entry);

    ImporterState& m_importerState;
    GlobalAppState& m_appState;
    Callbacks m_callbacks;
    AppButton* m_select = nullptr;
    QPushButton* m_openProject = nullptr;
    QWidget* m_mainColumn = nullptr;
    QWidget* m_recentBlock = nullptr;
    QVBoxLayout* m_recentRows = nullptr;
    QWidget* m_shortDivider = nullptr;
};

} // namespace norvelin
