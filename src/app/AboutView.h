#pragma once
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace norvelin {

class AboutState;
class GlassSurface;

// The About page: the version, "check for updates" and the two automatic-update switches.
class AboutView : public QWidget {
    Q_OBJECT
public:
    explicit AboutView(AboutState& state, QWidget* parent = nullptr);

    QAbstractButton* checkButton() const { return m_check; }
    QLabel* versionLabel() const { return m_version; }
    QCheckBox* automaticChecksSwitch() const { return m_automaticChecks; }
    QCheckBox* automaticDownloadsSwitch() const { return m_automaticDownloads; }
    QLabel* automaticDownloadsLabel() const { return m_downloadsLabel; }
    // Shown instead of the update controls in a build with no update feed.
    QLabel* systemUpdatesNote() const { return m_systemUpdatesNote; }
    // Says which version an install put in place and that it is used from the next start.
    QLabel* installedUpdateNote() const { return m_installedNote; }

private:
    // The page's rows, top to bottom.
    void addCheckButton(GlassSurface& surface);
    void addVersionRow(GlassSurface& surface, bool configured);
    void addInstalledNote(GlassSurface& surface);
    QWidget* addDivider(GlassSurface& surface);
    QCheckBox* addSwitchRow(GlassSurface& surface, const QString& symbol, const QString& text, QLabel*& label,
                            QLabel*& icon);
    void addSwitchRows(GlassSurface& surface);
    void addSystemUpdatesNote(GlassSurface& surface, bool configured);
    void connectControls();
    void refresh();
    AboutState& m_state;
    QAbstractButton* m_check;
    QLabel* m_checkText;
    QLabel* m_version;
    QCheckBox* m_automaticChecks;
    QCheckBox* m_automaticDownloads;
    QLabel* m_downloadsLabel;
    QLabel* m_downloadsIcon;
    QLabel* m_systemUpdatesNote;
    QLabel* m_installedNote;
};

} // namespace norvelin
