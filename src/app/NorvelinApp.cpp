#include "app/NorvelinApp.h"

#include "BuildInfo.h"
#include "app/AboutState.h"
#include "app/Dialogs.h"
#include "app/FileRevealer.h"
#include "app/GlobalMenuState.h"
#include "app/QuitNotice.h"
#include "app/RootActions.h"
#include "app/RootView.h"
#include "app/SessionShellBackend.h"
#include "app/ShellBackend.h"
#include "app/ShellToolbar.h"
#include "app/ShellWorkflows.h"
#include "app/Updater.h"
#include "app/WindowPlacement.h"
#include "foundation/AppInfo.h"
#include "foundation/CrashReporter.h"
#include "foundation/FontLoader.h"
#include "foundation/Localization.h"
#include "foundation/Logger.h"
#include "foundation/ToastManager.h"
#include "foundation/WritesInFlight.h"
#include "state/GlobalAppState.h"
#include "state/SaveFailureNotice.h"
#include "ui/AppearanceController.h"
#include "playback/PlayerWarmUp.h"
#include "ui/TranslucentWindowBackground.h"

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <utility>

namespace norvelin {

QString contentIdentity(AppLanguagePreference language, AppAppearancePreference appearance) {
    return rawValue(language) + QLatin1Char('-') + rawValue(appearance);
}

QLocale contentLocale(AppLanguagePreference language) {
    switch (language) {
    // The language the texts are shown in, which under "Sistema" need not be the system's.
    case AppLanguagePreference::system: return interfaceLocale(language);
    case AppLanguagePreference::ptBR: return QLocale(QLocale::Portuguese, QLocale::Brazil);
    case AppLanguagePreference::en: return QLocale(QLocale::English);
    }
    return interfaceLocale(language);
}

namespace {

// How long a quit waits for the player warm-up's worker, which takes a second or two: one still running
// then is held in a library.
constexpr int kWarmUpQuitWaitMs = 5000;
// How long the quit waits for writes under way before it shows what it waits for.
constexpr int kQuitNoticeDelayMs = 400;

// Runs `work` once the window's first frame is drawn (its first expose has been handled), or after a
// second when no expose comes (a window started minimised), whichever is first.
class FirstFrameWatcher : public QObject {
public:
    FirstFrameWatcher(QWindow* window, std::function<void()> work) : QObject(window), m_work(std::move(work)) {
        window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            // Queued, so it runs after the expose has been painted.
            QTimer::singleShot(0, this, [this] { run(); });
        return false;
    }

private:
    void run() {
        if (!m_work) return;
        const auto work = std::exchange(m_work, nullptr);
        deleteLater();
        work();
    }

    std::function<void()> m_work;
};

void runAfterFirstFrame(QWidget* window, std::function<void()> work) {
    if (QWindow* handle = window ? window->windowHandle() : nullptr) {
        new FirstFrameWatcher(handle, std::move(work));
        return;
    }
    QTimer::singleShot(0, std::move(work));
}

} // namespace

NorvelinApp::NorvelinApp() : NorvelinApp(Parts{}) {}

NorvelinApp::NorvelinApp(Parts parts) {
    // Settings live in ~/.config/<display name>/<display name>.conf.
    QCoreApplication::setOrganizationName(AppInfo::displayName());
    QCoreApplication::setApplicationName(AppInfo::displayName());
    QCoreApplication::setApplicationVersion(AppInfo::version());
    QGuiApplication::setApplicationDisplayName(AppInfo::displayName());
    QGuiApplication::setDesktopFileName(QString::fromUtf8(build::kIdentifier));

    // Start-up order: logger, crash reporting (only with an endpoint), appearance, settings; the caption
    // fonts are registered once the window's first frame is drawn (showWindow), as nothing on the first screen
    // draws a caption.
    Logger::shared();
    CrashReporting::start();
    GeneralState& general = GeneralState::shared();
    applyAppAppearance(general.appAppearance());
    QLocale::setDefault(contentLocale(general.appLanguage()));
    installQtTranslation(contentLocale(general.appLanguage()));

    SessionShellBackend* sessionBackend = nullptr;
    if (parts.backend) {
        m_backend = std::move(parts.backend);
    } else {
        auto backend = std::make_unique<SessionShellBackend>();
        sessionBackend = backend.get();
        m_backend = std::move(backend);
    }
    // The session store asks its owner to close the menu page when the video closes or a project resumes.
    connect(&GlobalAppState::shared(), &GlobalAppState::menuSelectionResetRequested, this,
            [] { GlobalMenuState::shared().setSelectedMenuItem(std::nullopt); });
    new SaveFailureNotice(GlobalAppState::shared(), ToastManager::shared(), this);
    m_dialogs = parts.dialogs ? std::move(parts.dialogs) : std::make_unique<QtDialogs>();
    m_revealer = parts.revealer ? std::move(parts.revealer) : std::make_unique<DesktopFileRevealer>();
    m_updater = parts.updater ? parts.updater : &Updater::shared();
    m_actions = std::make_unique<RootActions>(*m_backend, *m_dialogs, *m_revealer);
    if (sessionBackend && parts.installFeatures) {
        FeatureContext context{*sessionBackend, *m_dialogs, *m_actions, *m_revealer};
        parts.installFeatures(context);
    }

    m_window = std::make_unique<QMainWindow>();
    m_window->setWindowTitle(AppInfo::displayName());
    m_window->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    m_window->setMinimumSize(kMinimumWindowSize);
    m_window->resize(kMinimumWindowSize);
    // The content is rebuilt inside a host that stays, so the window background outlives rebuilds.
    m_contentHost = new QWidget;
    m_contentHost->setObjectName(QStringLiteral("contentHost"));
    auto* hostLayout = new QVBoxLayout(m_contentHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_window->setCentralWidget(m_contentHost);
    WindowConfiguration background;
    background.isOpaque = true;
    background.backgroundColor = Qt::transparent;
    background.contentViewConfiguration = WindowConfiguration::Embed{new BackdropView(AppTheme::glassFill())};
    background.styleMaskConfiguration = WindowConfiguration::InsertMask{Qt::WindowTitleHint};
    background.titlebarAppearsTransparent = true;
    background.titleVisibility = WindowConfiguration::TitleVisibility::visible;
    background.standardWindowButtonConfig = {false, false, true};
    background.isMovableByWindowBackground = false;
    // Configured before the first show: a flags change on a shown window re-creates its native window.
    (new TranslucentWindowBackground(background, m_window.get()))->attachNow();
    m_actions->setWindow(m_window.get());
    // The place and size are kept when the user closes the window.
    m_window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &NorvelinApp::keepFocusOffTheToolbar);

    connect(&general, &GeneralState::changed, this, &NorvelinApp::onSettingsChanged);
    connect(&general, &GeneralState::appAppearanceChanged, this,
            [] { applyAppAppearance(GeneralState::shared().appAppearance()); });
    // "Sistema" follows the desktop while the app runs.
    auto* watcher = new SystemAppearanceWatcher(this);
    connect(watcher, &SystemAppearanceWatcher::colorSchemeChanged, this, &NorvelinApp::followDesktopAppearance);
    // Closing the video (or clearing the storage) closes the page that belongs to it.
    connect(m_backend.get(), &ShellBackend::changed, this, [this] {
        if (!m_backend->hasOpenVideo()) {
            GlobalMenuState& menu = GlobalMenuState::shared();
            const auto& page = menu.selectedMenuItem();
            if (isPage(page, MenuGroupName::Resources, MenuItemName::Audio)
                || isPage(page, MenuGroupName::Resources, MenuItemName::Subtitle))
                menu.setSelectedMenuItem(std::nullopt);
        }
    });
    connectUpdater();
    // Automatic update checks run from start-up, not only once the About page was opened (which starts the
    // updater too); the first one once the window's first frame is drawn (showWindow).
    m_updater->start([this](std::function<void()> check) { m_firstUpdateCheck = std::move(check); });
    m_about = new AboutState(*m_updater, this);
    makeRootScene();
}

NorvelinApp::~NorvelinApp() {
    // The window's widgets refer to the actions and the backend: they go first.
    m_window.reset();
    PlayerWarmUp::waitForWorker();
}

int NorvelinApp::finishQuit(int exitCode) {
    const QRect where = m_window ? m_window->frameGeometry() : QRect();
    m_window.reset();
    finishWrites(where);
    // Only now may a held warm-up end the process: nothing the user asked for is lost with it.
    if (PlayerWarmUp::waitForWorker(QDeadlineTimer(kWarmUpQuitWaitMs))) return exitCode;
    Logger::shared().warning(QStringLiteral("The player warm-up has not returned: the process ends without it"));
    std::_Exit(exitCode);
}

void NorvelinApp::finishWrites(const QRect& where) {
    WritesInFlight& writes = WritesInFlight::shared();
    // Failures before the quit were told in the window; the notice tells of those that come during it,
    // and of those that still stand (a toast may have gone with the window).
    const qsizetype firstFailure = writes.failureCount();
    std::unique_ptr<QuitNotice> notice;
    if (!writes.isEmpty()) notice = waitForWrites(where, firstFailure);
    // The session was saved as the quit began; one asked for since (as the window went, or by a write's
    // outcome) is written now, before anything waits for the user.
    GlobalAppState::shared().flushPendingSave();
    QStringList failed;
    for (const WritesInFlight::Failure& failure : writes.toTell(firstFailure)) failed << failure.what;
    if (failed.isEmpty()) {
        if (notice) Logger::shared().info(QStringLiteral("The writes the quit waited for are done"));
        return;
    }
    // Each writer logged its own failure, with the system's words.
    Logger::shared().info(QStringLiteral("Not written at the quit: %1; the quit waits for the user to close its notice")
                              .arg(failed.join(u"; ")));
    if (!notice) notice = std::make_unique<QuitNotice>(writes, firstFailure);
    // What was not written is told however quick the quit was, and stays until the user has read it.
    notice->refresh();
    if (notice->wasClosed()) return;
    showQuitNotice(*notice, where);
    QEventLoop reading;
    connect(notice.get(), &QuitNotice::closed, &reading, &QEventLoop::quit);
    reading.exec();
}

std::unique_ptr<QuitNotice> NorvelinApp::waitForWrites(const QRect& where, qsizetype firstFailure) {
    WritesInFlight& writes = WritesInFlight::shared();
    Logger::shared().info(QStringLiteral("The quit waits for writes still under way: ") + writes.pending().join(u"; "));
    // Their completions come back through the event loop (a group file's next write starts there).
    QEventLoop loop;
    connect(
        &writes, &WritesInFlight::changed, &loop,
        [&] {
            if (writes.isEmpty()) loop.quit();
        },
        Qt::QueuedConnection);
    // A write that ends at once shows nothing; a long one leaves its notice where the window was.
    auto notice = std::make_unique<QuitNotice>(writes, firstFailure);
    QTimer showing;
    showing.setSingleShot(true);
    connect(&showing, &QTimer::timeout, notice.get(), [&] { showQuitNotice(*notice, where); });
    showing.start(kQuitNoticeDelayMs);
    if (!writes.isEmpty()) loop.exec();
    return notice;
}

void NorvelinApp::showQuitNotice(QuitNotice& notice, const QRect& where) {
    if (notice.isVisible()) return;
    notice.adjustSize();
    notice.move(where.center() - notice.rect().center());
    notice.show();
    emit quitNoticeShown(&notice);
}

QMainWindow* NorvelinApp::window() const { return m_window.get(); }

void NorvelinApp::afterFirstFrame(std::function<void()> work) { runAfterFirstFrame(m_window.get(), std::move(work)); }

void NorvelinApp::showWindow() {
    restoreWindowPlacement();
    m_window->show();
    if (m_firstUpdateCheck) runAfterFirstFrame(m_window.get(), std::exchange(m_firstUpdateCheck, {}));
    if (!m_fontsQueued) {
        m_fontsQueued = true;
        runAfterFirstFrame(m_window.get(), [] {
            // Read alongside the start-up, the archive slows the first frame; the recents follow it.
            GlobalAppState::shared().startReadingArchive();
            FontLoader::loadFonts();
            // The first video opened then finds the player ready instead of freezing the window.
            PlayerWarmUp::start();
        });
    }
    if (m_noticeQueued) return;
    m_noticeQueued = true;
    // Shown once the window is and the archive has been read (meanwhile the window paints), so the card is
    // laid out in the window's real size and fonts.
    GlobalAppState& state = GlobalAppState::shared();
    if (state.isArchiveLoaded())
        showUnreadableArchiveNotice();
    else
        connect(&state, &GlobalAppState::archiveLoaded, this, &NorvelinApp::showUnreadableArchiveNotice,
                Qt::SingleShotConnection);
}

void NorvelinApp::restoreWindowPlacement() {
    if (std::exchange(m_placementRestored, true)) return;
    const QByteArray saved = QSettings().value(kWindowGeometryKey).toByteArray();
    if (saved.isEmpty()) return;
    if (!m_window->restoreGeometry(saved)) {
        Logger::shared().info(QStringLiteral("The stored window geometry was not readable; the window opens at its first size"));
        return;
    }
    // Qt brings back only a window left wholly off the screens: one left mostly off them, or under a screen
    // that shrank, would open with too little of its title bar showing to be dragged back.
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
    // Not shown yet, the window has no frame: its title bar is taken as tall as Qt's restore takes it.
    const int titleBar = m_window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, m_window.get());
    const QRect frame = m_window->geometry().adjusted(0, -titleBar, 0, 0);
    if (const QRect placed = reachableWindowFrame(frame, screens); placed != frame)
        m_window->setGeometry(placed.adjusted(0, titleBar, 0, 0));
}

bool NorvelinApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.get() && event->type() == QEvent::Close)
        QSettings().setValue(kWindowGeometryKey, m_window->saveGeometry());
    return QObject::eventFilter(watched, event);
}

void NorvelinApp::keepFocusOffTheToolbar(QWidget* old, QWidget* now) {
    if (!now || !m_toolbar || !m_root || !m_toolbar->isAncestorOf(now)) return;
    // From a widget still there, it is the user's Tab: the buttons stay reachable.
    if (old && old->window() == m_window.get() && old->isVisibleTo(m_window.get()) && old->isEnabled()) return;
    m_root->focusContent(RootView::FocusTarget::page);
}

void NorvelinApp::showUnreadableArchiveNotice() {
    if (const auto notice = GlobalAppState::shared().takeUnreadableArchiveNotice())
        ToastManager::shared().show(localized(QStringLiteral("Projetos salvos")), *notice, ToastStyle::error);
}

void NorvelinApp::applyAppAppearance(AppAppearancePreference appearance) {
    switch (appearance) {
    case AppAppearancePreference::system: AppearanceController::apply(AppearanceController::systemAppearance()); break;
    case AppAppearancePreference::light: AppearanceController::apply(Appearance::light); break;
    case AppAppearancePreference::dark: AppearanceController::apply(Appearance::dark); break;
    }
}

void NorvelinApp::followDesktopAppearance() {
    if (GeneralState::shared().appAppearance() != AppAppearancePreference::system) return;
    applyAppAppearance(AppAppearancePreference::system);
    // Colours baked into the content at build time go with a rebuild.
    makeRootScene();
}

void NorvelinApp::makeRootScene() {
    const GeneralState& general = GeneralState::shared();
    m_identity = contentIdentity(general.appLanguage(), general.appAppearance());
    // The old content may be the sender of the change (a settings picker): it goes once control returns.
    if (m_root) {
        m_contentHost->layout()->removeWidget(m_root);
        m_root->hide();
        m_root->deleteLater();
    }
    if (m_toolbar) {
        m_window->removeToolBar(m_toolbar);
        m_toolbar->deleteLater();
    }
    m_toolbar = new ShellToolbar(*m_backend, *m_actions, GlobalMenuState::shared(), m_window.get());
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_root = new RootView(*m_backend, GlobalMenuState::shared(), GeneralState::shared(), *m_about, m_contentHost);
    m_contentHost->layout()->addWidget(m_root);
    // The keys go to the content, on the first show as after a rebuild, never to a toolbar button.
    m_root->focusContent(RootView::FocusTarget::page);
}

void NorvelinApp::onSettingsChanged() {
    const GeneralState& general = GeneralState::shared();
    QLocale::setDefault(contentLocale(general.appLanguage()));
    installQtTranslation(contentLocale(general.appLanguage()));
    // Only a new language or appearance rebuilds; the transcription language leaves view state alone.
    if (contentIdentity(general.appLanguage(), general.appAppearance()) == m_identity || m_rebuildQueued) return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        const GeneralState& g = GeneralState::shared();
        if (contentIdentity(g.appLanguage(), g.appAppearance()) != m_identity) makeRootScene();
    });
}

void NorvelinApp::connectUpdater() {
    Updater* updater = m_updater;
    connect(updater, &Updater::updateAvailable, this, [this, updater](const UpdateRelease& release, bool userInitiated) {
        // A background find with automatic installs on installs silently and reports when done.
        if (!userInitiated && updater->automaticallyDownloadsUpdates() && updater->allowsAutomaticUpdates()) return;
        if (!updater->allowsAutomaticUpdates()) {
            m_dialogs->alert(m_window.get(),
                             {localizedFormat(QStringLiteral("Nova versão %@ disponível"), {release.version}),
                              localized(QStringLiteral("Atualize o Norvelin pelo gerenciador de pacotes do sistema.")),
                              {}});
            return;
        }
        const int answer = m_dialogs->alert(
            m_window.get(), {localizedFormat(QStringLiteral("Nova versão %@ disponível"), {release.version}), release.notes,
                             {{localized(QStringLiteral("Instalar")), AlertButtonRole::normal},
                              {localized(QStringLiteral("Agora não")), AlertButtonRole::cancel}}});
        if (answer == 0) updater->downloadAndInstall(release);
    });
    connect(updater, &Updater::upToDate, this, [this, updater](bool userInitiated) {
        if (!userInitiated) return;
        // Right after an install the running version is not the newest one: the installed one is, from
        // the next start.
        if (const QString installed = updater->installedVersionAwaitingRestart(); !installed.isEmpty()) {
            m_dialogs->alert(m_window.get(), {localized(QStringLiteral("Atualização instalada")),
                                              localizedFormat(QStringLiteral("Reinicie o app para usar a versão %@."), {installed}),
                                              {}});
            return;
        }
        m_dialogs->alert(m_window.get(), {localized(QStringLiteral("Você já tem a versão mais recente.")),
                                          localizedFormat(QStringLiteral("Versão %@"), {AppInfo::version()}), {}});
    });
    connect(updater, &Updater::checkFailed, this, [this](UpdateError error, bool userInitiated) {
        if (userInitiated)
            m_dialogs->alert(m_window.get(),
                             {localized(QStringLiteral("Falha ao verificar atualizações")), description(error), {}});
        else
            Logger::shared().warning(QStringLiteral("Automatic update check failed: ") + description(error));
    });
    connect(updater, &Updater::installed, this, [](const QString& version) {
        ToastManager::shared().show(localized(QStringLiteral("Atualização instalada")),
                                    localizedFormat(QStringLiteral("Reinicie o app para usar a versão %@."), {version}),
                                    ToastStyle::success);
    });
    connect(updater, &Updater::installFailed, this, [](UpdateError error) {
        ToastManager::shared().show(localized(QStringLiteral("Falha na atualização")), description(error),
                                    ToastStyle::error);
    });
}

} // namespace norvelin
