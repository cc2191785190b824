/*
 * Shows what the quit is still writing and what failed, as read from the WritesInFlight registry.
 * Each refresh rebuilds the text from the registry's pending() and toTell(m_firstFailure) lists.
 * Once nothing is pending and something failed, waitForTheUser switches the window for good to a
 * final view with a close button. Until then closeEvent refuses every close. The constructor fills
 * the window once, then follows the registry's changed signal through a queued connection, so each
 * change is applied on a later turn of the event loop rather than inside the call that made it.
 */
#include "app/QuitNotice.h"

#include "foundation/AppInfo.h"
#include "foundation/Localization.h"
#include "foundation/Theme.h"
#include "foundation/WritesInFlight.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvelin {

namespace {

// Plain text, so file names and error texts are shown as they are and never read as rich text.
QLabel* bodyLabel(QWidget* parent, const QString& objectName = {}) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setFont(AppTheme::bodyFont());
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QuitNotice::QuitNotice(WritesInFlight& writes, qsizetype firstFailure, QWidget* parent)
    : QWidget(parent, Qt::Window), m_writes(writes), m_firstFailure(firstFailure) {
    setObjectName(QStringLiteral("quitNotice"));
    setWindowTitle(AppInfo::displayName());
    // No close button while writes run; waitForTheUser turns it back on once the user has to close
    // the window.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // The width is fixed and the labels wrap, so adjustSize only changes the height as lines come
    // and go.
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(10);
    m_heading = bodyLabel(this, QStringLiteral("quitNoticeHeading"));
    QFont headingFont = AppTheme::buttonFont();
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_explanation = bodyLabel(this);
    m_pending = bodyLabel(this, QStringLiteral("quitNoticePending"));
    m_failedHeading = bodyLabel(this);
    m_failedHeading->setText(localized(QStringLiteral("Não foi gravado:")));
    m_failed = bodyLabel(this, QStringLiteral("quitNoticeFailed"));
    m_busy = new QProgressBar(this);
    m_busy->setRange(0, 0); // no measure of how far: it moves to show the app still works
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(6);
    m_close = new QPushButton(localized(QStringLiteral("Fechar")), this);
    m_close->setObjectName(QStringLiteral("quitNoticeClose"));
    m_close->hide();
    // A click goes through closeEvent, which accepts only once the notice waits for the user.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    layout->addWidget(m_heading);
    layout->addWidget(m_explanation);
    layout->addWidget(m_pending);
    layout->addWidget(m_failedHeading);
    layout->addWidget(m_failed);
    layout->addWidget(m_busy);
    layout->addLayout(buttons);
    // Filled before the connection is made, so the first show already lists the current writes.
    refresh();
    connect(&m_writes, &WritesInFlight::changed, this, &QuitNotice::refresh, Qt::QueuedConnection);
}

QString QuitNotice::headingText() const { return m_heading->text(); }

QString QuitNotice::pendingText() const { return m_pending->text(); }

QString QuitNotice::failedText() const { return m_failed->text(); }

void QuitNotice::refresh() {
    // The final view is frozen: later registry changes do not bring back the progress text.
    if (m_waitsForTheUser) return;
    QStringList pending;
    for (const QString& what : m_writes.pending()) pending << QStringLiteral("• ") + what;
    QStringList failed;
    for (const WritesInFlight::Failure& failure : m_writes.toTell(m_firstFailure))
        failed << QStringLiteral("• ") + failure.what + QStringLiteral(": ") + failure.why;
    m_pending->setText(pending.join(QLatin1Char('\n')));
    m_failed->setText(failed.join(QLatin1Char('\n')));
    m_failedHeading->setVisible(!failed.isEmpty());
    m_failed->setVisible(!failed.isEmpty());
    // No pending write and at least one failure is the final state. With neither pending writes
    // nor failures the progress view stays, since the quit then goes on by itself.
    if (pending.isEmpty() && !failed.isEmpty()) {
        waitForTheUser();
        return;
    }
    m_heading->setText(localized(QStringLiteral("Terminando de gravar")));
    // Once something failed the app no longer closes by itself: the user reads what first.
    m_explanation->setText(failed.isEmpty() ? localized(QStringLiteral("O Norvelin fecha sozinho assim que terminar de gravar:"))
                                            : localized(QStringLiteral("Ainda gravando:")));
    // The fixed width keeps the size change to the height, which follows the number of listed
    // lines.
    adjustSize();
}

void QuitNotice::waitForTheUser() {
    m_waitsForTheUser = true;
    m_heading->setText(localized(QStringLiteral("Nem tudo foi gravado")));
    m_explanation->setText(localized(QStringLiteral("O Norvelin não conseguiu gravar:")));
    // The explanation now introduces the failure list, so the second heading and the pending list
    // would only repeat it.
    m_failedHeading->hide();
    m_pending->hide();
    m_busy->hide();
    m_close->show();
    m_close->setDefault(true);
    // A flag changed on a shown window takes it down to re-create it: it is shown again.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    adjustSize();
    if (shown) show();
}

void QuitNotice::closeEvent(QCloseEvent* event) {
    // Any close, the system's included, is ignored until the notice waits for the user.
    if (!m_waitsForTheUser) {
        event->ignore();
        return;
    }
    event->accept();
    // Set before the signal, so a slot that reads wasClosed already sees true.
    m_closed = true;
    emit closed();
}

} // namespace norvelin
