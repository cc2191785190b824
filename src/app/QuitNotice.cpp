#include "app/QuitNotice.h"

#include "foundation/AppInfo.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "foundation/WritesInFlight.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace norvelin {

QuitNotice::QuitNotice(WritesInFlight& writes, QWidget* parent) : QWidget(parent, Qt::Window), m_writes(writes) {
    setObjectName(QStringLiteral("quitNotice"));
    setWindowTitle(AppInfo::displayName());
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(10);
    auto* heading = new QLabel(localized(QStringLiteral("Terminando de gravar")), this);
    QFont headingFont = AppTheme::buttonFont();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    auto* explanation =
        new QLabel(localized(QStringLiteral("O Norvelin fecha sozinho assim que terminar de gravar:")), this);
    explanation->setWordWrap(true);
    explanation->setFont(AppTheme::bodyFont());
    m_pending = new QLabel(this);
    m_pending->setObjectName(QStringLiteral("quitNoticePending"));
    m_pending->setWordWrap(true);
    m_pending->setFont(AppTheme::bodyFont());
    m_pending->setTextFormat(Qt::PlainText);
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0); // no measure of how far: it moves to show the app still works
    busy->setTextVisible(false);
    busy->setFixedHeight(6);
    layout->addWidget(heading);
    layout->addWidget(explanation);
    layout->addWidget(m_pending);
    layout->addWidget(busy);
    refresh();
    connect(&m_writes, &WritesInFlight::changed, this, &QuitNotice::refresh, Qt::QueuedConnection);
}

QString QuitNotice::pendingText() const { return m_pending->text(); }

void QuitNotice::refresh() {
    QStringList lines;
    for (const QString& what : m_writes.pending()) lines << QStringLiteral("• ") + what;
    m_pending->setText(lines.join(QLatin1Char('\n')));
    adjustSize();
}

void QuitNotice::closeEvent(QCloseEvent* event) { event->ignore(); }

} // namespace norvelin
