#pragma once
#include <QStringList>
#include <QWidget>

class QComboBox;

namespace norvelin {

class GeneralState;

// The transcription languages offered, in their order, with the system's language moved first.
QStringList defaultLanguageCodes(const QString& systemLanguageCode);

// The general settings page: interface language, appearance and default transcription language.
// Every choice goes straight into the settings it is given.
class GeneralView : public QWidget {
    Q_OBJECT
public:
    explicit GeneralView(GeneralState& state, QWidget* parent = nullptr);
    QComboBox* languageBox() const { return m_language; }
    QComboBox* appearanceBox() const { return m_appearance; }
    QComboBox* defaultLanguageBox() const { return m_defaultLanguage; }

private:
    void showCurrentValues();

    GeneralState& m_state;
    QComboBox* m_language;
    QComboBox* m_appearance;
    QComboBox* m_defaultLanguage;
};

} // namespace norvelin
