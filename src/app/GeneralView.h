#pragma once
#include <QStringList>
#include <QWidget>

class QComboBox;

namespace norvelin {

// The transcription languages offered, in their order, with the system's language moved first.
QStringList defaultLanguageCodes(const QString& systemLanguageCode);

// The general settings page: interface language, appearance and default transcription language.
// Every choice goes straight into GeneralState.
class GeneralView : public QWidget {
    Q_OBJECT
public:
    explicit GeneralView(QWidget* parent = nullptr);
    QComboBox* languageBox() const { return m_language; }
    QComboBox* appearanceBox() const { return m_appearance; }
    QComboBox* defaultLanguageBox() const { return m_defaultLanguage; }

private:
    void showCurrentValues();
    QComboBox* m_language;
    QComboBox* m_appearance;
    QComboBox* m_defaultLanguage;
};

} // namespace norvelin
