/*
 * Builds the general settings page as three labelled combo boxes on a glass surface, each item
 * carrying its raw value as item data. A user's pick is turned back from that data and written
 * into the settings state. The state's changed signal then re-selects every box from the stored
 * values, so the boxes also follow changes made elsewhere.
 */
#include "app/GeneralView.h"

#include "foundation/GeneralState.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "foundation/Utils.h"
#include "model/VideoLanguage.h"
#include "ui/GlassSurface.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace norvelin {

QStringList defaultLanguageCodes(const QString& systemLanguageCode) {
    QStringList codes;
    for (VideoLanguage language : kAllVideoLanguages) codes << code(language);
    // stable_sort keeps the kAllVideoLanguages order among codes the comparator treats as equal,
    // so only the preferred language moves ahead.
    std::stable_sort(codes.begin(), codes.end(), [&](const QString& a, const QString& b) {
        return Utils::preferredLanguageFirst(a, b, systemLanguageCode);
    });
    return codes;
}

namespace {
// Each row is its own widget: the label on the left, a stretch, then the box at the right edge.
// The title is also the box's accessible name.
QComboBox* addRow(QVBoxLayout* layout, const QString& title, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    auto* label = new QLabel(title, row);
    label->setFont(AppTheme::bodyFont());
    auto* box = new QComboBox(row);
    box->setFont(AppTheme::bodyFont());
    box->setAccessibleName(title);
    line->addWidget(label);
    line->addStretch(1);
    line->addWidget(box);
    layout->addWidget(row);
    return box;
}
} // namespace

GeneralView::GeneralView(GeneralState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* surface = new GlassSurface(std::nullopt, BackgroundLayout::vertical, 12, this);
    outer->addWidget(surface);
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget(surface);
    holder->setLayout(rows);
    surface->contentLayout()->addWidget(holder);

    m_language = addRow(rows, localized(QStringLiteral("general.app_language")), holder);
    for (AppLanguagePreference value : allAppLanguagePreferences())
        m_language->addItem(localizedTitle(value), rawValue(value));
    m_appearance = addRow(rows, localized(QStringLiteral("general.appearance")), holder);
    for (AppAppearancePreference value : allAppAppearancePreferences())
        m_appearance->addItem(localizedTitle(value), rawValue(value));
    m_defaultLanguage = addRow(rows, localized(QStringLiteral("Transcrição padrão")), holder);
    // "auto" is a fixed first option, ahead of every concrete language.
    m_defaultLanguage->addItem(localized(QStringLiteral("Automático")), QStringLiteral("auto"));
    // Dereferenced without a check, since every code here came from code() of a listed language.
    for (const QString& languageCode : defaultLanguageCodes(Utils::currentLanguageCode()))
        m_defaultLanguage->addItem(localizedName(*videoLanguageFromCode(languageCode)), languageCode);
    showCurrentValues();

    // activated fires only on a user's choice, unlike currentIndexChanged, so showCurrentValues
    // setting indices never writes back into the state.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        // A raw value that maps to no preference is ignored rather than stored.
        if (auto v = appLanguagePreferenceFromRaw(m_language->itemData(index).toString()))
            m_state.setAppLanguage(*v);
    });
    connect(m_appearance, &QComboBox::activated, this, [this](int index) {
        if (auto v = appAppearancePreferenceFromRaw(m_appearance->itemData(index).toString()))
            m_state.setAppAppearance(*v);
    });
    connect(m_defaultLanguage, &QComboBox::activated, this, [this](int index) {
        m_state.setSelectedDefaultLanguage(m_defaultLanguage->itemData(index).toString());
    });
    connect(&m_state, &GeneralState::changed, this, &GeneralView::showCurrentValues);
}

void GeneralView::showCurrentValues() {
    const GeneralState& state = m_state;
    // findData gives -1 for a value no item carries, and index -1 leaves the box with nothing
    // selected.
    m_language->setCurrentIndex(m_language->findData(rawValue(state.appLanguage())));
    m_appearance->setCurrentIndex(m_appearance->findData(rawValue(state.appAppearance())));
    // A stored code that no option offers leaves nothing chosen.
    m_defaultLanguage->setCurrentIndex(m_defaultLanguage->findData(state.selectedDefaultLanguage()));
}

} // namespace norvelin
