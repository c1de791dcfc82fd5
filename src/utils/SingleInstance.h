#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLockFile;

// Makes sure only one copy of the program runs. The first copy takes a lock file named by the
// application and keeps it for the life of the process (a crashed copy's lock counts as free).
// A later copy started by the installer or updater (argument holding "UPDATING" or "INSTALLING")
// waits up to 30 seconds for the old copy to end; otherwise it asks the running copy's window to
// come forward and ends at once with exit code 0. Returns true when this copy may run (also when
// the lock file cannot be made at all).
bool CheckSingleInstance(const QString& MainWindowClass);

// Marks this copy as the running one when no other copy holds the lock, without waiting or
// ending; true when this copy holds it. Every start of the program takes it, so that a later
// start by the installer or updater finds the copy already running.
bool TakeSingleInstanceLock();
// Gives the lock up (its file goes), as the end of the process does; for an end that skips the
// program's teardown.
void ReleaseSingleInstanceLock();

// The lock file of a data folder ("<folder>teskaro.lock", folder ending in "/"): one for the folder,
// whichever program (the window or teskaro-headless) takes it.
QString DataFolderLockFile(const QString& folder);

// Who holds a data folder's lock, or why it could not be taken.
struct DataFolderLockRefusal {
  qint64 holder = 0;    // the process id of the copy that holds it; 0 when none does
  QString application;  // that copy's program name, when it left one
  QString problem;      // why the lock file could not be made (holder 0)
};

// Takes a data folder's lock file (`path`) for this copy of the program, held as long as the returned
// lock lives: two copies on one folder would write one raw log, each losing the other's lines. Null
// when a live copy holds it (`refusal` names it) or when the lock file cannot be made (`refusal`
// says why): a lock that is not held is never handed out as held. A copy killed outright leaves a
// lock that counts as free.
std::shared_ptr<QLockFile> TakeDataFolderLock(const QString& path, DataFolderLockRefusal& refusal);
// What the window and teskaro-headless tell when they are refused the folder (the folder and the
// copy that holds it), or when its lock could not be made (a full disk: they go on, and say that a
// second copy would not be refused).
QString DataFolderRefusalText(const QString& folder, const DataFolderLockRefusal& refusal);

// Asks the running copy to bring its main window forward, handing it this copy's arguments over
// the instance channel (InstanceListener). WindowClass names the window in the log only.
void ActivateExistingWindow(const QString& WindowClass);

// Hands the arguments to the copy listening on the instance channel; true once it confirmed them
// within timeoutMs. False when no copy listens.
bool HandToRunningCopy(const QStringList& arguments, int timeoutMs = 3000);

// The running copy's end of the channel: it listens under SingleInstanceChannelName() and calls
// onActivate with each later copy's arguments (at most kMostHandedArguments, each bounded; at most
// kMostInstanceConnections hand-overs at once, each let go after kInstanceIdleMs). A
// name left by a copy that crashed is taken over; one held by a live copy is left to it.
class InstanceListener {
 public:
  using Handler = std::function<void(const QStringList& arguments)>;
  explicit InstanceListener(Handler onActivate);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  bool Listening() const;
  // The hand-overs in progress (tests); a hand-over is let go after idleMs without ending.
  int OpenHandOvers() const;
  void SetIdleTimeout(int ms);

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};
inline constexpr int kMostHandedArguments = 256;
// A later start hands its arguments over in one go: at most this many at once, each within this time.
inline constexpr int kMostInstanceConnections = 8;
inline constexpr int kInstanceIdleMs = 5000;

// The channel's name: the lock file's path with ".channel" (a local socket beside the lock).
QString SingleInstanceChannelName();

// The lock file used: <temp folder>/<application name>.instance.lock unless replaced (tests).
QString SingleInstanceLockPath();
void SetSingleInstanceLockPath(const QString& path);
