/*
 * Builds the Audio panel inside a glass surface and keeps every widget in step with a shared
 * AudioViewModel. Change signals from the model, the audio state's filter flag and the general
 * settings all lead to render. render picks which of the busy header, empty state and controls to
 * show, refills the two pickers only when their row signatures change, and gates the transcribe
 * button. User input goes the other way: picker activations and the filter checkbox write to the
 * view model or the audio state, and the next render shows the result. Stream preparation starts
 * on the first show, and again when the import becomes complete while the panel has been shown.
 */
#include "features/transcription/AudioView.h"

#include "app/ShellBackend.h"
#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "foundation/Utils.h"
#include "model/VideoLanguage.h"
#include "transcription/AudioState.h"
#include "ui/AppButton.h"
#include "ui/GlassSurface.h"
#include "ui/LayoutScaffolds.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace norvelin {

namespace {

// Plain text stops markup in track names or error messages from being interpreted. The colour goes
// in through the palette's WindowText role.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A column with zero margins installed on owner. Callers add their own margins, as buildBusyHeader
// does with 8 above and below.
QVBoxLayout* stack(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Draws the "Recomendada" mark after the label of the recommended row.
class TrackRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The mark's width in the tiny font plus 16 pixels. paint takes this much off the label and
    // sizeHint adds it, so the drawn row and the list width agree. For a mark 80 pixels wide, 96
    // pixels are reserved.
    static int markWidth() {
        return QFontMetrics(AppTheme::tinyFont()).horizontalAdvance(localized(QStringLiteral("Recomendada"))) + 16;
    }

    // Rows without the recommended role use the default painting unchanged.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.data(AudioView::kRecommendedRole).toBool()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The label keeps clear of the mark: elided if the row is ever narrower than both.
        QStyleOptionViewItem row(option);
        initStyleOption(&row, index);
        row.text.clear();
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);
        QStyleOptionViewItem label(option);
        label.rect.adjust(0, 0, -markWidth(), 0);
        label.textElideMode = Qt::ElideRight;
        // With focus cleared, the second pass does not draw another focus frame over the narrowed
        // rectangle.
        label.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, label, index);
        const QString mark = localized(QStringLiteral("Recomendada"));
        // save and restore keep the font and pen changes from leaking into rows painted later with
        // the same painter.
        painter->save();
        painter->setFont(AppTheme::tinyFont());
        // On the highlighted row the accent is the background: the mark takes the highlight's text colour.
        const bool highlighted = option.state & QStyle::State_Selected;
        painter->setPen(highlighted ? option.palette.color(QPalette::HighlightedText) : AppTheme::accent());
        // Right-aligned 8 pixels in from the row edge, which sits inside the 16 reserved by
        // markWidth.
        painter->drawText(option.rect.adjusted(0, 0, -8, 0), Qt::AlignVCenter | Qt::AlignRight, mark);
        painter->restore();
    }

    // Widening the recommended row makes the popup's sizeHintForColumn, used in fillTrackPicker,
    // include the mark.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.data(AudioView::kRecommendedRole).toBool()) size.rwidth() += markWidth();
        return size;
    }
};

} // namespace

// The order of addWidget sets the panel's vertical order: busy header, empty state, controls, then
// error label. The connections are made only after every widget exists.
AudioView::AudioView(const AudioViewModel::Dependencies& dependencies, QWidget* parent)
    : QWidget(parent), m_viewModel(AudioViewModel::create(dependencies)) {
    auto* outer = stack(this, 0);
    m_surface = new GlassSurface(localized(QStringLiteral("Faixa de áudio")), BackgroundLayout::vertical, 12, this);
    outer->addWidget(m_surface);
    m_surface->addWidget(buildBusyHeader());
    m_emptyState = new EmptyStateView(localized(QStringLiteral("Nenhuma faixa de áudio")),
                                      localized(QStringLiteral("Este vídeo não possui faixas de áudio para transcrição.")),
                                      m_surface);
    m_surface->addWidget(m_emptyState);
    m_surface->addWidget(buildControls());
    m_errorLabel = makeLabel(QString(), AppTheme::captionFont(), AppTheme::danger(), m_surface);
    m_errorLabel->setObjectName(QStringLiteral("audioError"));
    m_errorLabel->setContentsMargins(0, 8, 0, 0);
    m_surface->addWidget(m_errorLabel);
    // The blocks take the panel's width, whatever their own size hints.
    for (QWidget* block : {m_busyHeader, m_controls, static_cast<QWidget*>(m_errorLabel)})
        block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    AudioViewModel& model = *m_viewModel;
    // Seeded before the importer is connected, so importerChanged counts only changes after
    // construction. A video that is already complete here never counts as becoming complete.
    m_lastCompleteVideo = model.hasCompleteVideo();
    connect(&model, &AudioViewModel::changed, this, &AudioView::render);
    // Whatever changed the stream (the picker, the stored choice, the best score), the panel applies it.
    connect(&model, &AudioViewModel::selectedStreamIndexChanged, this, [this] { m_viewModel->selectAudioStream(); });
    connect(&model.dependencies().importer, &ShellBackend::changed, this, &AudioView::importerChanged);
    connect(&model.dependencies().audioState, &AudioState::filterNonSpeechChanged, this, &AudioView::render);
    connect(&model.dependencies().generalState, &GeneralState::changed, this, &AudioView::render);
    // Fills every widget once, so the panel is correct before any signal arrives.
    render();
}

// The view model stays alive for as long as a task of it runs; the view only lets go of it.
AudioView::~AudioView() = default;

QWidget* AudioView::buildBusyHeader() {
    m_busyHeader = new QWidget(m_surface);
    m_busyHeader->setObjectName(QStringLiteral("audioBusyHeader"));
    auto* column = stack(m_busyHeader, 4);
    column->setContentsMargins(0, 8, 0, 8);
    m_stepLabel = makeLabel(QString(), AppTheme::bodyFont(), AppTheme::textSecondary(), m_busyHeader);
    m_trackLanguageLabel = makeLabel(QString(), AppTheme::captionFont(), AppTheme::textPrimary(), m_busyHeader);
    column->addWidget(m_stepLabel);
    column->addWidget(m_trackLanguageLabel);
    return m_busyHeader;
}

QWidget* AudioView::buildControls() {
    m_controls = new QWidget(m_surface);
    m_controls->setObjectName(QStringLiteral("audioControls"));
    auto* column = stack(m_controls, 8);
    column->addWidget(buildTrackSection(m_controls));
    column->addWidget(buildLanguageSection(m_controls));

    // clicked is emitted only for user clicks and not for setChecked, so render's setChecked from
    // the audio state does not write back into it.
    m_filterCheckBox = new QCheckBox(localized(QStringLiteral("Ignorar música e trechos sem fala")), m_controls);
    m_filterCheckBox->setFont(AppTheme::captionFont());
    m_filterCheckBox->setToolTip(localized(QStringLiteral("Filtra trechos sem fala e reduz interferência de música de fundo.")));
    connect(m_filterCheckBox, &QCheckBox::clicked, this,
            [this](bool checked) { m_viewModel->dependencies().audioState.setFilterNonSpeech(checked); });
    column->addWidget(m_filterCheckBox);

    // Whether transcription can start is decided in render through setDisabledFlag, not in this
    // callback.
    m_transcribeButton = new AppButton(localized(QStringLiteral("Transcrever")), QStringLiteral("waveform.badge.mic"),
                                       AppButtonVariant::primary, AppButtonSize::regular, true, true,
                                       [this] { m_viewModel->transcribe(); }, m_controls);
    m_transcribeButton->setObjectName(QStringLiteral("transcribeButton"));
    column->addWidget(m_transcribeButton);

    // Shown by render only while the video is not complete.
    m_waitingNote = makeLabel(localized(QStringLiteral("Aguarde a importação completa para gerar legendas.")),
                              AppTheme::tinyFont(), AppTheme::textSecondary(), m_controls);
    column->addWidget(m_waitingNote);
    return m_controls;
}

QWidget* AudioView::buildTrackSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* column = stack(section, 8);
    column->addWidget(makeLabel(localized(QStringLiteral("Selecione a faixa para transcrever:")),
                                AppTheme::captionFont(), AppTheme::textPrimary(), section));
    m_trackPicker = new QComboBox(section);
    m_trackPicker->setObjectName(QStringLiteral("trackPicker"));
    m_trackPicker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The delegate is parented to the picker, so it is deleted along with it.
    m_trackPicker->setItemDelegate(new TrackRowDelegate(m_trackPicker));
    m_trackPicker->setAccessibleName(localized(QStringLiteral("Selecione a faixa para transcrever:")));
    // activated is emitted only for user choices, not for setCurrentIndex in fillTrackPicker. Each
    // row's data is its stream index, or -1 for the placeholder row.
    connect(m_trackPicker, &QComboBox::activated, this,
            [this](int row) { m_viewModel->setSelectedStreamIndex(m_trackPicker->itemData(row).toInt()); });
    column->addWidget(m_trackPicker);
    return section;
}

QWidget* AudioView::buildLanguageSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* column = stack(section, 8);
    column->addWidget(makeLabel(localized(QStringLiteral("Idioma da transcrição")), AppTheme::captionFont(),
                                AppTheme::textPrimary(), section));

    m_detectedRow = new QWidget(section);
    auto* line = new QHBoxLayout(m_detectedRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(makeLabel(localized(QStringLiteral("Detectado:")), AppTheme::captionFont(), AppTheme::textSecondary(),
                              m_detectedRow));
    m_detectedLabel = makeLabel(QString(), AppTheme::bodyFont(), AppTheme::textPrimary(), m_detectedRow);
    m_detectedLabel->setWordWrap(false);
    line->addWidget(m_detectedLabel);
    m_detectingIndicator = new QProgressBar(m_detectedRow);
    m_detectingIndicator->setRange(0, 0); // indeterminate
    m_detectingIndicator->setTextVisible(false);
    m_detectingIndicator->setFixedSize(40, 6);
    line->addWidget(m_detectingIndicator);
    line->addStretch(1);
    column->addWidget(m_detectedRow);

    m_settingsLanguageLabel = makeLabel(QString(), AppTheme::bodyFont(), AppTheme::textPrimary(), section);
    column->addWidget(m_settingsLanguageLabel);

    auto* pickerRow = new QWidget(section);
    auto* pickerLine = new QHBoxLayout(pickerRow);
    pickerLine->setContentsMargins(0, 0, 0, 0);
    pickerLine->setSpacing(8);
    m_languagePickerLabel = makeLabel(localized(QStringLiteral("Idioma da transcrição")), AppTheme::bodyFont(),
                                      AppTheme::textPrimary(), pickerRow);
    m_languagePickerLabel->setWordWrap(false);
    m_languagePicker = new QComboBox(pickerRow);
    m_languagePicker->setObjectName(QStringLiteral("languagePicker"));
    m_languagePicker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_languagePicker->setAccessibleName(m_languagePickerLabel->text());
    // The buddy link lets the label's mnemonic move focus to the picker.
    m_languagePickerLabel->setBuddy(m_languagePicker);
    // The Automatic row stores an empty code, which maps to no override. Any other row stores its
    // language code as the override.
    connect(m_languagePicker, &QComboBox::activated, this, [this](int row) {
        const QString code = m_languagePicker->itemData(row).toString();
        m_viewModel->setSelectedLanguageOverride(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
    });
    pickerLine->addWidget(m_languagePickerLabel);
    pickerLine->addWidget(m_languagePicker, 1);
    column->addWidget(pickerRow);

    m_adjustHint = makeLabel(localized(QStringLiteral("Ajuste se a detecção não corresponder ao áudio.")),
                             AppTheme::tinyFont(), AppTheme::textSecondary(), section);
    column->addWidget(m_adjustHint);
    return section;
}

// Runs prepareStreamSelection on the first show only. Later shows do not call it again.
void AudioView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    m_viewModel->prepareStreamSelection();
}

// Acts only when hasCompleteVideo goes from false to true. Staying true or dropping back to false
// does nothing. For example, if the video is incomplete at construction and the panel has been
// shown, the import completing calls prepareStreamSelection once.
void AudioView::importerChanged() {
    const bool complete = m_viewModel->hasCompleteVideo();
    const bool turnedComplete = complete && !m_lastCompleteVideo;
    m_lastCompleteVideo = complete;
    // Detection waited for the complete video; the first showing asks by itself.
    if (turnedComplete && m_shown) m_viewModel->prepareStreamSelection();
}

// The signature is the best index, then each stream's index joined to its label, one per line.
// With best 2 and streams 1 and 2 it reads "2", "1<label>", "2<label>". The combo box is cleared
// and refilled only when this text changes.
void AudioView::fillTrackPicker() {
    const QList<AudioStream> streams = m_viewModel->audioStreams();
    const std::optional<int> best = bestAudioStreamIndex(streams);
    QStringList rows{QString::number(best.value_or(-1))};
    for (const AudioStream& stream : streams) rows << QString::number(stream.streamIndex) + AudioViewModel::trackLabel(stream);
    const QString signature = rows.join(QLatin1Char('\n'));
    if (signature != m_trackRows) {
        m_trackRows = signature;
        m_trackPicker->clear();
        // Row 0 is a placeholder whose data is -1, which render treats as no stream chosen.
        m_trackPicker->addItem(localized(QStringLiteral("Selecione uma opção")), -1);
        for (const AudioStream& stream : streams) {
            m_trackPicker->addItem(AudioViewModel::trackLabel(stream), stream.streamIndex);
            // The optional is compared with each index. When there is no best stream, no row is
            // marked.
            if (stream.streamIndex == best)
                m_trackPicker->setItemData(m_trackPicker->count() - 1, true, kRecommendedRole);
        }
    }
    // The list opens wide enough for every label and the mark after the recommended one.
    QAbstractItemView* list = m_trackPicker->view();
    // The frame, the left and right content margins and a scroll bar's width are added to the
    // widest row, so neither the labels nor the mark are cut off.
    const int frame = 2 * list->frameWidth() + list->contentsMargins().left() + list->contentsMargins().right();
    list->setMinimumWidth(list->sizeHintForColumn(0) + frame + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // A stored stream the video lacks leaves no row chosen.
    m_trackPicker->setCurrentIndex(m_trackPicker->findData(m_viewModel->selectedStreamIndex()));
}

// Codes are ordered by Utils::preferredLanguageFirst against the current language code. The stable
// sort keeps codes it ranks equal in kAllVideoLanguages order.
void AudioView::fillLanguagePicker(bool automatic) {
    QStringList codes;
    for (VideoLanguage language : kAllVideoLanguages) codes << code(language);
    const QString preferred = Utils::currentLanguageCode();
    std::stable_sort(codes.begin(), codes.end(),
                     [&](const QString& a, const QString& b) { return Utils::preferredLanguageFirst(a, b, preferred); });
    // The "auto," prefix marks that an Automatic row is included. Switching between automatic and
    // fixed settings therefore rebuilds the rows even though the language list is the same.
    const QString signature = (automatic ? QStringLiteral("auto,") : QString()) + codes.join(QLatin1Char(','));
    if (signature != m_languageRows) {
        m_languageRows = signature;
        m_languagePicker->clear();
        if (automatic) m_languagePicker->addItem(localized(QStringLiteral("Automático")), QString());
        for (const QString& languageCode : codes)
            m_languagePicker->addItem(localizedName(*videoLanguageFromCode(languageCode)), languageCode);
    }
    const auto& chosen = m_viewModel->selectedLanguageOverride();
    // No override selects the empty-code Automatic row. When the setting is not automatic that row
    // is absent, so findData gives -1 and no row is chosen.
    m_languagePicker->setCurrentIndex(m_languagePicker->findData(chosen.value_or(QString())));
}

// Reads the model and states afresh on each call and writes every widget, so the result depends
// only on the current state and not on which signal called it.
void AudioView::render() {
    const AudioViewModel& model = *m_viewModel;
    const AudioViewModel::Dependencies& deps = model.dependencies();
    const bool busy = model.isBusy();
    const bool hasStreams = !model.audioStreams().isEmpty();
    const bool complete = model.hasCompleteVideo();

    m_busyHeader->setVisible(busy);
    if (busy) {
        m_stepLabel->setText(deps.audioState.transcribingLabel());
        const auto track = model.selectedTrackLabel();
        m_trackLanguageLabel->setVisible(track.has_value());
        if (track)
            m_trackLanguageLabel->setText(localizedFormat(
                QStringLiteral("%@ • Idioma: %@"), {*track, AudioViewModel::languageDisplayName(model.resolvedLanguage())}));
    }
    // Exactly one of the busy header, empty state and controls is visible: being busy takes
    // precedence, and otherwise the presence of streams decides.
    m_emptyState->setVisible(!busy && !hasStreams);
    m_controls->setVisible(!busy && hasStreams);

    // The blocker lasts to the end of render, so clear and setCurrentIndex in fillTrackPicker emit
    // no signals from the picker.
    const QSignalBlocker trackBlock(m_trackPicker);
    fillTrackPicker();

    const QString setting = deps.generalState.selectedDefaultLanguage();
    // Only the exact setting "auto" counts as automatic. Any other value is shown as a fixed
    // language, and the language picker is disabled.
    const bool automatic = setting == QLatin1String("auto");
    m_detectedRow->setVisible(automatic);
    m_detectedLabel->setText(model.detectedLanguageLabel());
    m_detectingIndicator->setVisible(automatic && model.isDetectingLanguage());
    m_adjustHint->setVisible(automatic);
    m_settingsLanguageLabel->setVisible(!automatic);
    if (!automatic)
        m_settingsLanguageLabel->setText(localizedFormat(QStringLiteral("Usando idioma das configurações: %@"),
                                                         {AudioViewModel::languageDisplayName(setting)}));
    const QSignalBlocker languageBlock(m_languagePicker);
    fillLanguagePicker(automatic);
    m_languagePicker->setEnabled(automatic);

    m_filterCheckBox->setChecked(deps.audioState.filterNonSpeech());
    // The button is disabled while the placeholder row is chosen (index below zero) or while the
    // import is incomplete.
    m_transcribeButton->setDisabledFlag(model.selectedStreamIndex() < 0 || !complete);
    m_waitingNote->setVisible(!complete);

    // An empty optional hides the label and clears its text, so an old message does not come back
    // the next time it is shown.
    const auto& error = model.errorMessage();
    m_errorLabel->setVisible(error.has_value());
    m_errorLabel->setText(error.value_or(QString()));
}

} // namespace norvelin
