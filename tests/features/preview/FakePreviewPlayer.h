#pragma once
#include "features/preview/LoadProgressSource.h"
#include "features/preview/PreviewPlayerBackend.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QList>
#include <QPointer>

#include <map>

namespace norvelin::test {

// A stand-in player: records what the preview asks of it; time and completions move when the test says.
class FakePreviewPlayer : public PreviewPlayer {
public:
    explicit FakePreviewPlayer(QString path) : path(std::move(path)) {}

    void replaceSource(const QString& p) override { replacedWith << p; }
    double currentTime() const override { return time; }
    bool isPlaying() const override { return playing; }
    double duration() const override { return length; }
    void play() override {
        ++playCalls;
        playing = true;
    }
    void seekExact(double seconds, std::function<void()> done) override {
        seeks << seconds;
        completions << std::move(done);
    }
    int addPeriodicTimeObserver(double interval, TimeObserver observer) override {
        observerInterval = interval;
        observers.insert(++lastToken, std::move(observer));
        return lastToken;
    }
    void removeTimeObserver(int token) override { observers.remove(token); }

    // Runs the pending seek completions, in order.
    void completeSeeks() {
        auto pending = std::exchange(completions, {});
        for (auto& done : pending) done();
    }
    // The periodic observer fires.
    void tick(double seconds) {
        time = seconds;
        const auto current = observers;
        for (const auto& o : current) o(seconds);
    }

    QString path;
    QStringList replacedWith;
    QList<double> seeks;
    QList<std::function<void()>> completions;
    QHash<int, TimeObserver> observers;
    double observerInterval = 0;
    int lastToken = 0;
    int playCalls = 0;
    double time = 0;
    double length = 0;
    bool playing = false;
};

// A stand-in backend: the playability and proxy answers wait until the test gives them.
class FakePreviewBackend : public PreviewPlayerBackend {
public:
    // With holdPlayers, players can be made only once the test calls releasePlayers (a warm-up running);
    // with lateStart too, that warm-up is overdue meanwhile.
    void whenPlayersCanBeMade(QObject*, std::function<void()> ready, std::function<void()> late) override {
        if (!holdPlayers) {
            ready();
            return;
        }
        waitingForPlayers.push_back(std::move(ready));
        if (lateStart && late) late();
    }
    void releasePlayers() {
        holdPlayers = false;
        for (auto& ready : std::exchange(waitingForPlayers, {})) ready();
    }
    std::unique_ptr<PreviewPlayer> makePlayer(const QString& path) override {
        if (refusePlayers) return nullptr; // as when the playback module cannot be loaded
        auto player = std::make_unique<FakePreviewPlayer>(path);
        made << player.get();
        madePaths << path;
        return player;
    }
    void checkPlayable(const QString& path, QObject*, PlayableAnswer answer) override {
        checked << path;
        playableAnswers.push_back({path, std::move(answer)});
    }
    void ensurePlaybackProxy(const QString& path, QObject*, ProxyAnswer answer) override {
        proxied << path;
        proxyAnswers.push_back({path, std::move(answer)});
    }

    void answerPlayable(const QString& path, std::expected<bool, QString> answer) { take(playableAnswers, path)(answer); }
    void answerProxy(const QString& path, std::expected<QString, QString> answer) { take(proxyAnswers, path)(answer); }
    FakePreviewPlayer* last() const { return made.isEmpty() ? nullptr : made.last(); }

    QList<FakePreviewPlayer*> made; // owned by the model; valid while it keeps them
    QStringList madePaths, checked, proxied;
    bool refusePlayers = false;
    bool holdPlayers = false;
    bool lateStart = false;
    std::vector<std::function<void()>> waitingForPlayers;

private:
    template <class A>
    static A take(std::vector<std::pair<QString, A>>& list, const QString& path) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->first != path) continue;
            A answer = std::move(it->second);
            list.erase(it);
            return answer;
        }
        ADD_FAILURE() << "no pending request for " << path.toStdString();
        return [](auto) {};
    }
    std::vector<std::pair<QString, PlayableAnswer>> playableAnswers;
    std::vector<std::pair<QString, ProxyAnswer>> proxyAnswers;
};

// A stand-in for the shell's load progress: it reports what the test sets.
class FakeProgressSource : public LoadProgressSource {
public:
    LoadProgressInputs value;
    LoadProgressInputs inputs() const override { return value; }
    void set(LoadProgressInputs in) {
        value = std::move(in);
        emit changed();
    }
};

} // namespace norvelin::test
