// The quit's notice lists what is still written, then, when something failed, what was not written
// and why, and only then lets the user close it.
#include "app/QuitNotice.h"
#include "foundation/Localization.h"
#include "foundation/WritesInFlight.h"
#include "ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace norvelin;
using namespace norvelin::test;

namespace {

QPushButton* closeButton(QuitNotice& notice) { return notice.findChild<QPushButton*>(QStringLiteral("quitNoticeClose")); }

} // namespace

TEST(QuitNotice, SaysWhatWasNotWrittenOnceTheWritesAreOverAndOnlyThenCloses) {
    WritesInFlight writes;
    // Told in the window before the quit began: not the notice's to tell, unless it stands still.
    writes.begin(QStringLiteral("Antes")).fail(QStringLiteral("falhou antes"));
    writes.failStanding(QStringLiteral("archive"), QStringLiteral("Projetos salvos"), QStringLiteral("o disco está cheio"));
    writes.failStanding(QStringLiteral("mended"), QStringLiteral("Escrito depois"), QStringLiteral("falhou antes"));
    writes.written(QStringLiteral("mended"));
    WritesInFlight::Write bundle = writes.begin(QStringLiteral("Projeto com vídeo “a.norvelinbundle”"));
    WritesInFlight::Write files = writes.begin(QStringLiteral("Arquivos de legendas dos grupos"));
    QuitNotice notice(writes, writes.failureCount());
    QSignalSpy closed(&notice, &QuitNotice::closed);
    notice.show();
    EXPECT_EQ(notice.headingText(), localized(QStringLiteral("Terminando de gravar")));
    EXPECT_EQ(notice.pendingText(),
              QStringLiteral("• Projeto com vídeo “a.norvelinbundle”\n• Arquivos de legendas dos grupos"));
    const QString standing = QStringLiteral("• Projetos salvos: o disco está cheio");
    EXPECT_EQ(notice.failedText(), standing);
    ASSERT_TRUE(closeButton(notice));
    EXPECT_FALSE(closeButton(notice)->isVisible());
    notice.close();
    EXPECT_TRUE(notice.isVisible()) << "closed while the writes still run";

    // A failure while another write runs: told at once, the notice still waits for the writes.
    bundle.fail(QStringLiteral("o disco está cheio"));
    const QString told = standing + QStringLiteral("\n• Projeto com vídeo “a.norvelinbundle”: o disco está cheio");
    ASSERT_TRUE(waitFor([&] { return notice.failedText() == told; })) << notice.failedText().toStdString();
    EXPECT_EQ(notice.pendingText(), QStringLiteral("• Arquivos de legendas dos grupos"));
    EXPECT_FALSE(notice.waitsForTheUser());
    EXPECT_FALSE(closeButton(notice)->isVisible());

    // The last write ends: the notice says what was not written and offers its button.
    files.end();
    ASSERT_TRUE(waitFor([&] { return notice.waitsForTheUser(); }));
    EXPECT_EQ(notice.headingText(), localized(QStringLiteral("Nem tudo foi gravado")));
    EXPECT_EQ(notice.failedText(), told);
    EXPECT_TRUE(notice.isVisible());
    ASSERT_TRUE(closeButton(notice)->isVisible());
    EXPECT_EQ(closed.size(), 0);
    QTest::mouseClick(closeButton(notice), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_TRUE(notice.wasClosed());
    EXPECT_FALSE(notice.isVisible());
}

TEST(QuitNotice, WritesThatAllSucceedNeverWaitForTheUser) {
    WritesInFlight writes;
    WritesInFlight::Write bundle = writes.begin(QStringLiteral("Projeto com vídeo “a.norvelinbundle”"));
    QuitNotice notice(writes, writes.failureCount());
    notice.show();
    bundle.end();
    ASSERT_TRUE(waitFor([&] { return notice.pendingText().isEmpty(); }));
    EXPECT_FALSE(notice.waitsForTheUser());
    EXPECT_FALSE(closeButton(notice)->isVisible());
    notice.close();
    EXPECT_TRUE(notice.isVisible()) << "the quit, not the user, takes it down";
}
