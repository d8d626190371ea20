#include "app/program.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include "app/app_globals.h"
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/tray_icon.h"
#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/engine_state.h"
#include "engine/qt/qt_engine_dialogs.h"
#include "engine/session.h"
#include "lib/ui/app_message_box.h"

namespace vl {

TVaultApplication::TVaultApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(kAppTitle);
  // No display name: Qt would append it to every window title, and the
  // titles already say "Vaultledger" where they should.
}

bool TVaultApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowAppMessage(activeWindow(), UnhandledFailureText(e), aikError);
  } catch (...) {
    ShowAppMessage(activeWindow(), "An unexpected error occurred.", aikError);
  }
  return false;
}

void FlushDueTables() {
  if (DefaultSession().LockDepth() > 0) return;
  FlushDueDataManagers();
}

TProgram::TProgram(QStringList args) {
  dialogs_ = std::make_unique<TQtEngineDialogs>();
  SetEngineDialogs(dialogs_.get());
  dm_ = std::make_unique<TDM>();
  main_ = std::make_unique<TMain>(*dm_, std::move(args));
  flush_timer_ = new QTimer(main_.get());
  QObject::connect(flush_timer_, &QTimer::timeout, [this] { dm_->FlushWhenIdle(); });
  flush_timer_->start(250);
}

TProgram::~TProgram() {
  main_.reset();
  dm_.reset();
  SetEngineDialogs(nullptr);
}

bool DisableCoreDumps() {
  // Not dumpable: no core file, and no other process of the user may attach
  // to read the memory.
  const bool not_dumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  const struct rlimit none {0, 0};
  return ::setrlimit(RLIMIT_CORE, &none) == 0 && not_dumpable;
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

namespace {

int signal_pipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char byte = 1;
  // Only an async-signal-safe write; the event loop does the rest.
  [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
}

// The per-user name of the running copy: the executable's file name,
// lower-cased, in the user's runtime folder.
QString InstanceName(const char* argv0) {
  return QFileInfo(QString::fromLocal8Bit(argv0)).fileName().toLower();
}

}  // namespace

int RunProgram(int argc, char** argv) {
  // Before anything opens a file or a password is typed.
  DisableCoreDumps();
  if (!HasDisplay()) {
    std::fprintf(stderr, "%s: no display to open its window on (DISPLAY is not set).\n",
                 kAppTitle);
    return 1;
  }
  // A file that reaches the size limit must fail its write (and be said as
  // a save that failed), not end the program.
  ::signal(SIGXFSZ, SIG_IGN);
  TVaultApplication app(argc, argv);
  InitCollation();

  // One running copy per user: a second one asks the first to show itself.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QString name = runtime + "/" + InstanceName(argc > 0 ? argv[0] : "vaultledger");
  QLockFile start_lock(name + ".lock");
  start_lock.lock();
  {
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) {
      probe.write("show");
      probe.waitForBytesWritten(500);
      return 0;
    }
  }
  QLocalServer::removeServer(name);  // a socket left by a killed copy
  QLocalServer server;
  server.setSocketOptions(QLocalServer::UserAccessOption);
  server.listen(name);
  start_lock.unlock();

  QStringList args = app.arguments();
  if (!args.isEmpty()) args.removeFirst();
  TProgram program(args);
  TMain& main = program.Main();
  QObject::connect(&server, &QLocalServer::newConnection, &main, [&server, &main] {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
      socket->deleteLater();
      if (main.Tray->InTray) {
        main.Tray->RestoreFromTray();
      } else {
        main.showNormal();
        main.raise();
        main.activateWindow();
      }
    }
  });

  // SIGTERM, SIGINT, SIGHUP and a desktop logout close the program like Exit.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) == 0) {
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &main);
    QObject::connect(notifier, &QSocketNotifier::activated, &main, [&main] {
      char byte;
      [[maybe_unused]] const ssize_t n = ::read(signal_pipe[0], &byte, 1);
      main.Exit();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
  }
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &main,
                   [&main](QSessionManager&) { main.Exit(); });

  main.show();
  const int result = app.exec();
  return result;
}

}  // namespace vl
