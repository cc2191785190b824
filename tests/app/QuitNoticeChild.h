#pragma once
// The quit's notice in a quitting child process (a disabled test run by runDisabledTest): the child tells
// its parent on its output what the notice showed and closes it as the user would; the parent checks
// what it told.
#include "app/QuitNotice.h"
#include "foundation/Localization.h"
#include "foundation/WritesInFlight.h"
#include "support/HeldAudioSink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <iostream>

namespace norvelin::test {

inline constexpr const char* kNoticeShown = "the quit shows what it still writes: ";
inline constexpr const char* kNoticeTells = "the quit's notice says what was not written: ";
inline constexpr const char* kClosingNotice = "the user closes the quit's notice";
inline constexpr const char* kNoticeGone = "the quit's notice has gone";

// The child's side.

// The quit's notice, once it shows. Its going, as the quit goes on past its wait (a held player
// warm-up may then end the process at once), is told on the output.
inline QuitNotice* shownQuitNotice() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* notice = qobject_cast<QuitNotice*>(widget);
        if (!notice || !notice->isVisible()) continue;
        if (!notice->property("followed").toBool()) {
            notice->setProperty("followed", true);
            QObject::connect(notice, &QObject::destroyed, [] { std::cout << kNoticeGone << std::endl; });
        }
        return notice;
    }
    return nullptr;
}

// Once the notice says what was not written and offers its button: tells what it says, then closes it
// as the user would (`by` "window": the window's close; else its button). False while it does not wait
// for the user.
inline bool closeQuitNoticeWhenItWaits(QuitNotice& notice, const QString& by) {
    auto* button = notice.findChild<QPushButton*>(QStringLiteral("quitNoticeClose"));
    if (!notice.waitsForTheUser() || !button || !button->isVisible()) return false;
    std::cout << kNoticeTells << notice.headingText().toStdString() << "\n" << notice.failedText().toStdString() << std::endl;
    std::cout << kClosingNotice << std::endl;
    if (by == QLatin1String("window"))
        notice.windowHandle()->close();
    else
        QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The parent's side.

// What the child's notice said once it waited for the user: its heading, then one line a failure.
inline QStringList toldByTheQuitNotice(const QByteArray& output) {
    const qsizetype from = output.indexOf(kNoticeTells);
    const qsizetype to = output.indexOf(kClosingNotice);
    if (from < 0 || to < from) return {};
    const qsizetype start = from + qsizetype(qstrlen(kNoticeTells));
    return QString::fromUtf8(output.mid(start, to - start)).trimmed().split(QLatin1Char('\n'));
}

// The child's quit said that each of `notWritten` was not written, and why, in those words and nothing
// more; and it went on only after the user closed the notice, and the child ended well.
inline void expectToldUntilClosed(const ChildRun& child, const QList<WritesInFlight::Failure>& notWritten) {
    ASSERT_TRUE(child.ended) << "the process still runs after the quit:\n" << child.output.toStdString();
    EXPECT_EQ(child.status, QProcess::NormalExit);
    EXPECT_EQ(child.code, 0) << child.output.toStdString();
    const QStringList told = toldByTheQuitNotice(child.output);
    ASSERT_FALSE(told.isEmpty()) << "the notice never said what was not written:\n" << child.output.toStdString();
    EXPECT_EQ(told.first(), localized(QStringLiteral("Nem tudo foi gravado")));
    QStringList expected;
    for (const WritesInFlight::Failure& failure : notWritten) expected << QStringLiteral("• ") + failure.what + QStringLiteral(": ") + failure.why;
    EXPECT_EQ(told.mid(1), expected) << told.join(u'\n').toStdString();
    const qsizetype gone = child.output.indexOf(kNoticeGone);
    EXPECT_TRUE(gone >= 0 && child.output.indexOf(kClosingNotice) < gone)
        << "the quit went on before the user closed its notice:\n" << child.output.toStdString();
}

} // namespace norvelin::test
