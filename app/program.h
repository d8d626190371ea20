// The program's start-up and stopping. RunProgram is the whole program:
// the application object, the single-instance guard, the engine's dialogs,
// the data module, the main window and the message loop. TProgram is the
// part between the application object and the loop, which the tests run
// in-process.
//
// Thread use: the GUI thread.
#pragma once

#include <memory>

#include <QApplication>
#include <QStringList>

class QTimer;

namespace vl {

class TDM;
class TMain;
class TQtEngineDialogs;

// The application object: no exception crosses Qt's event loop; one that
// reaches it is shown as a message.
class TVaultApplication : public QApplication {
 public:
  TVaultApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The engine's dialogs, the data module and the main window, and the timer
// that writes the tables' due changes to the file (about every 250 ms, so a
// post reaches the file within a second).
class TProgram {
 public:
  explicit TProgram(QStringList args);
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  TDM& Dm() { return *dm_; }
  TMain& Main() { return *main_; }

 private:
  std::unique_ptr<TQtEngineDialogs> dialogs_;
  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TMain> main_;
  QTimer* flush_timer_ = nullptr;
};

// Writes what is due in the open tables, unless an engine call is already
// running further up the stack (a progress callback pumping events).
void FlushDueTables();

// Turns core dumps off for the whole process (RLIMIT_CORE 0, soft and hard,
// and not dumpable): a crash would otherwise write the master key and every
// deciphered page to disk. True when both took. RunProgram does it first.
bool DisableCoreDumps();

// There is a display to open windows on (or a platform was named).
bool HasDisplay();

int RunProgram(int argc, char** argv);

}  // namespace vl
