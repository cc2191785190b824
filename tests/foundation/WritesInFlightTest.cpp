// A write the quit waits for ends written or failed, and a failure says what was not written and why.
#include "foundation/WritesInFlight.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <thread>

using namespace norvelin;
using Failure = WritesInFlight::Failure;

TEST(WritesInFlight, AFailedWriteEndsAndSaysWhatWasNotWrittenAndWhy) {
    WritesInFlight writes;
    QSignalSpy changes(&writes, &WritesInFlight::changed);
    WritesInFlight::Write bundle = writes.begin(QStringLiteral("Projeto com vídeo “a.norvelinbundle”"));
    WritesInFlight::Write files = writes.begin(QStringLiteral("Arquivos de legendas dos grupos"));
    const qsizetype before = writes.failureCount();
    EXPECT_EQ(before, 0);

    // One part of a write fails: the write goes on, the failure names the part.
    files.failPart(QStringLiteral("Legendas do grupo “Grupo”"), QStringLiteral("a pasta não existe"));
    EXPECT_TRUE(files.isActive());
    EXPECT_EQ(writes.pending().size(), 2);
    // The whole write fails: it ends, the failure named by the write's own text.
    changes.clear();
    bundle.fail(QStringLiteral("o disco está cheio"));
    EXPECT_FALSE(bundle.isActive());
    EXPECT_EQ(writes.pending(), QStringList{QStringLiteral("Arquivos de legendas dos grupos")});
    EXPECT_EQ(changes.size(), 2) << "told once as it failed and once as it ended";
    files.end();
    EXPECT_TRUE(writes.isEmpty());

    const QList<Failure> expected{{QStringLiteral("Legendas do grupo “Grupo”"), QStringLiteral("a pasta não existe")},
                                  {QStringLiteral("Projeto com vídeo “a.norvelinbundle”"), QStringLiteral("o disco está cheio")}};
    EXPECT_EQ(writes.failures(), expected);
    EXPECT_EQ(writes.failures(1), expected.mid(1)) << "those that came after the first";
    EXPECT_EQ(writes.failureCount(), 2);

    // A write that ended has nothing more to tell; one that succeeded tells nothing.
    bundle.fail(QStringLiteral("again"));
    writes.begin(QStringLiteral("Outro")).end();
    EXPECT_EQ(writes.failureCount(), 2);
}

TEST(WritesInFlight, AWriteFailsOnAnyThread) {
    WritesInFlight writes;
    WritesInFlight::Write write = writes.begin(QStringLiteral("Projeto"));
    std::thread worker([write]() mutable { write.fail(QStringLiteral("erro")); });
    worker.join();
    write.end();
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(writes.failures(), (QList<Failure>{{QStringLiteral("Projeto"), QStringLiteral("erro")}}));
}

// A failure named by a key stands until its thing is written: a quit tells it however long before the
// quit it came, once, beside those that came during the quit; one written since, or failed only as a
// whole write, is not told again.
TEST(WritesInFlight, AFailureThatStandsIsToldAtTheQuitUntilItsThingIsWritten) {
    WritesInFlight writes;
    WritesInFlight::Write files = writes.begin(QStringLiteral("Arquivos de legendas dos grupos"));
    files.failPart(QStringLiteral("Legendas do grupo “A”"), QStringLiteral("sem permissão"), QStringLiteral("a.ass"));
    files.failPart(QStringLiteral("Legendas do grupo “B”"), QStringLiteral("disco cheio"), QStringLiteral("b.ass"));
    files.failPart(QStringLiteral("Legendas do grupo “C”"), QStringLiteral("disco cheio"), QStringLiteral("c.ass"));
    files.partWritten(QStringLiteral("b.ass"));
    writes.begin(QStringLiteral("Projeto com vídeo “a.norvelinbundle”")).fail(QStringLiteral("disco cheio"));
    writes.failStanding(QStringLiteral("archive"), QStringLiteral("Projetos salvos"), QStringLiteral("disco cheio"));
    files.end();
    const qsizetype quit = writes.failureCount();
    EXPECT_EQ(writes.toTell(quit), (QList<Failure>{{QStringLiteral("Legendas do grupo “A”"), QStringLiteral("sem permissão")},
                                                   {QStringLiteral("Legendas do grupo “C”"), QStringLiteral("disco cheio")},
                                                   {QStringLiteral("Projetos salvos"), QStringLiteral("disco cheio")}}));

    // During the quit: the archive is written, C fails again (told once, as it came), the bundle fails.
    writes.written(QStringLiteral("archive"));
    WritesInFlight::Write again = writes.begin(QStringLiteral("Arquivos de legendas dos grupos"));
    again.failPart(QStringLiteral("Legendas do grupo “C”"), QStringLiteral("a pasta não existe"), QStringLiteral("c.ass"));
    again.end();
    writes.begin(QStringLiteral("Projeto com vídeo “b.norvelinbundle”")).fail(QStringLiteral("disco cheio"));
    EXPECT_EQ(writes.toTell(quit),
              (QList<Failure>{{QStringLiteral("Legendas do grupo “A”"), QStringLiteral("sem permissão")},
                              {QStringLiteral("Legendas do grupo “C”"), QStringLiteral("a pasta não existe")},
                              {QStringLiteral("Projeto com vídeo “b.norvelinbundle”"), QStringLiteral("disco cheio")}}));
}
