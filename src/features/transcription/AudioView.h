#pragma once
#include "features/transcription/AudioViewModel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;

namespace norvelin {

class AppButton;
class EmptyStateView;
class GlassSurface;

// The Audio page: pick a stream and a language, switch the non-speech filter and transcribe. The view
// makes its own view model and shows one of four states (busy, no audio, waiting for the import,
// ready); all logic lives in the view model.
class AudioView : public QWidget {
    Q_OBJECT
public:
    // The item role that marks the recommended row of the track picker.
    static constexpr int kRecommendedRole = Qt::UserRole + 1;

    explicit AudioView(const AudioViewModel::Dependencies& dependencies, QWidget* parent = nullptr);
    ~AudioView() override;

    AudioViewModel& viewModel() const { return *m_viewModel; }
    std::shared_ptr<AudioViewModel> viewModelHandle() const { return m_viewModel; }

    // The parts tests look at.
    GlassSurface* surface() const { return m_surface; }
    QWidget* busyHeader() const { return m_busyHeader; }
    QLabel* stepLabel() const { return m_stepLabel; }
    QLabel* trackLanguageLabel() const { return m_trackLanguageLabel; }
    EmptyStateView* emptyState() const { return m_emptyState; }
    QWidget* controls() const { return m_controls; }
    QComboBox* trackPicker() const { return m_trackPicker; }
    QWidget* detectedRow() const { return m_detectedRow; }
    QLabel* detectedLabel() const { return m_detectedLabel; }
    QProgressBar* detectingIndicator() const { return m_detectingIndicator; }
    QLabel* settingsLanguageLabel() const { return m_settingsLanguageLabel; }
    QComboBox* languagePicker() const { return m_languagePicker; }
    QLabel* adjustHint() const { return m_adjustHint; }
    QCheckBox* filterCheckBox() const { return m_filterCheckBox; }
    AppButton* transcribeButton() const { return m_transcribeButton; }
    QLabel* waitingNote() const { return m_waitingNote; }
    QLabel* errorLabel() const { return m_errorLabel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBusyHeader();
    QWidget* buildControls();
    QWidget* buildTrackSection(QWidget* parent);
    QWidget* buildLanguageSection(QWidget* parent);
    void render();
    void fillTrackPicker();
    void fillLanguagePicker(bool automatic);
    void importerChanged();

    std::shared_ptr<AudioViewModel> m_viewModel;
    bool m_shown = false;
    bool m_lastCompleteVideo = false;
    QString m_trackRows;    // what the track picker's rows were made from
    QString m_languageRows; // the same for the language picker

    GlassSurface* m_surface = nullptr;
    QWidget* m_busyHeader = nullptr;
    QLabel* m_stepLabel = nullptr;
    QLabel* m_trackLanguageLabel = nullptr;
    EmptyStateView* m_emptyState = nullptr;
    QWidget* m_controls = nullptr;
    QComboBox* m_trackPicker = nullptr;
    QWidget* m_detectedRow = nullptr;
    QLabel* m_detectedLabel = nullptr;
    QProgressBar* m_detectingIndicator = nullptr;
    QLabel* m_settingsLanguageLabel = nullptr;
    QLabel* m_languagePickerLabel = nullptr;
    QComboBox* m_languagePicker = nullptr;
    QLabel* m_adjustHint = nullptr;
    QCheckBox* m_filterCheckBox = nullptr;
    AppButton* m_transcribeButton = nullptr;
    QLabel* m_waitingNote = nullptr;
    QLabel* m_errorLabel = nullptr;
};

} // namespace norvelin
