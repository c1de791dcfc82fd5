#include "store/DatabaseCommands.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <exception>

#include "model/ModelSettings.h"
#include "model/RaceProjection.h"
#include "platform/Files.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "store/FeedInputHook.h"
#include "store/SessionDatabase.h"
#include "store/SessionReload.h"
#include "utils/DatabaseTools.h"
#include "utils/TimeText.h"

namespace {

const QString kDatabaseFilter = QStringLiteral("Database|*.abs|All Files|*.*");

// "race.abs" -> "race" + suffix + ".abs"; a name without an extension just takes it.
QString WithSuffix(const QString& fileName, const QString& suffix) {
  const QFileInfo info(fileName);
  const QString folder = fileName.left(fileName.size() - info.fileName().size());
  return folder + info.completeBaseName() + suffix + QStringLiteral(".abs");
}

QString ErrorText(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const Exception*>(&e)) return ours->Message();
  return QString::fromUtf8(e.what());
}

// The main window's busy flag for the lifetime of the object.
class InputBusyScope {
 public:
  explicit InputBusyScope(DatabaseCommandUi& ui) : ui_(ui) { ui_.SetInputBusy(true); }
  ~InputBusyScope() { ui_.SetInputBusy(false); }
  InputBusyScope(const InputBusyScope&) = delete;
  InputBusyScope& operator=(const InputBusyScope&) = delete;

 private:
  DatabaseCommandUi& ui_;
};

// What a restore changes in the main window, put back on every way out.
class RestoreScope {
 public:
  explicit RestoreScope(DatabaseCommandUi& ui) : ui_(ui) {}
  ~RestoreScope() { End(); }
  RestoreScope(const RestoreScope&) = delete;
  RestoreScope& operator=(const RestoreScope&) = delete;
  void Begin() {
    active_ = true;
    ui_.SetBusyCursor(true);
  }
  void End() {
    if (!active_) return;
    active_ = false;
    ui_.HideAlert();
    ui_.SetBusyCursor(false);
    ui_.SetInputBusy(false);
  }

 private:
  DatabaseCommandUi& ui_;
  bool active_ = false;
};

// Why the file cannot be read as a session database, when its bytes are damaged; empty when it can be
// read or is no session database at all.
QString SessionDatabaseDamage(const QString& file, bool& hasSession) {
  hasSession = false;
  try {
    SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
    SqliteStatement rows(db, QStringLiteral("SELECT COUNT(*) FROM SessionInfo"));
    hasSession = rows.Step() && rows.Int64(0) > 0;
  } catch (const EDatabaseError& e) {
    if (e.Damaged()) return e.Message();
  } catch (const std::exception&) {
    // Not a session database (or one another program holds): nothing to offer.
  }
  return {};
}

// Why `file` cannot be restored: damaged, no database, or without a session. Empty when it can.
QString RestoreRefusal(const QString& file) {
  bool hasSession = false;
  const QString damage = SessionDatabaseDamage(file, hasSession);
  if (!damage.isEmpty())
    return QStringLiteral("The session database ") + file + QStringLiteral(" is damaged: ") + damage;
  if (!hasSession) return QStringLiteral("No session to restore in ") + file;
  return {};
}

// The file a restore reloads, in place of the open one. A file that cannot be opened gives the open
// one back (its rows kept): the feed's rows still have a file while the user picks another.
bool OpenRestoredDatabase(const QString& file, const SessionDatabaseOpener& open) {
  const QString before = SessionDatabaseFileName();
  const auto giveBack = [&] {
    if (before.isEmpty() || !SessionDatabaseFileName().isEmpty()) return;
    try {
      open(before, false);
    } catch (const std::exception& e) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Cannot reopen the session database ") + before +
                                               QStringLiteral(": ") + ErrorText(e));
    }
  };
  try {
    if (open(file, false)) return true;
  } catch (...) {
    giveBack();
    throw;
  }
  giveBack();
  return false;
}

}  // namespace

ReloadProgress& DatabaseCommandUi::ShowAlertProgress(const QString&) { return NoReloadProgress(); }

QString ArchiveDatabaseFileName(const QString& fileName, TDateTime now) {
  const QString stamp = QLatin1Char('_') + FormatDateTime(u"yyyy-mm-dd_hhnnss", now);
  QString name = WithSuffix(fileName, stamp);
  // Two commands within one second: the first archive stays as it is.
  for (int n = 2; QFileInfo::exists(name); ++n) name = WithSuffix(fileName, stamp + QStringLiteral("_%1").arg(n));
  return name;
}

QString CopyDatabaseFileName(const QString& fileName, TDateTime now) {
  return fileName + QLatin1Char('_') + FormatDateTime(u"yyyy_mm_dd_hh-nn-ss", now) + QStringLiteral(".abs");
}

QString RestoredSessionCaption(Session& session, const QString& applicationTitle) {
  const QString gap = session.LiveSessionInfo.TimeScale != 1 ? QStringLiteral(" [RIRIVEV] ") : QStringLiteral(" ");
  return applicationTitle + QStringLiteral(" - Teskaro") + gap + session.TrackData.Venue + QLatin1Char(' ') +
         session.LiveSessionInfo.RunName + QStringLiteral(" (") + session.LiveSessionInfo.SessionCode +
         QLatin1Char(')');
}

bool NewDatabase(Session& session, DatabaseCommandUi& ui, const SessionDatabaseOpener& open) {
  if (!SessionDb().TnSDatabase || !SessionDb().TnSDatabase->IsOpen()) return false;
  QString file = SessionDatabaseFileName();
  const InputBusyScope busy(ui);
  CloseSessionDatabase(session);
  // The fresh database keeps the old name when the old file could move to its archive name; a file
  // another program holds stays in place and the fresh database takes the archive name instead.
  const QString archive = ArchiveDatabaseFileName(file, Now());
  if (!MoveDatabaseFile(file, archive)) file = archive;
  return open(file, true);
}

bool CopySessionDatabase(DatabaseCommandUi& ui) {
  if (!SessionDb().TnSDatabase || !SessionDb().TnSDatabase->IsOpen()) return false;
  const QString current = SessionDb().TnSDatabase->FileName();
  FileChoice choice;
  choice.mode = FileChoice::Mode::Save;
  choice.title = QStringLiteral("Save Session Database");
  choice.defaultExtension = QStringLiteral(".abs");
  choice.filter = kDatabaseFilter;
  choice.proposedName = CopyDatabaseFileName(current, Now());
  const QString target = ui.ChooseFile(choice);
  if (target.isEmpty()) return false;
  // Replacing the open file with a copy of itself would pull it from under its own connection.
  if (QFileInfo(target).absoluteFilePath() == QFileInfo(current).absoluteFilePath()) {
    ui.ShowMessage(QStringLiteral("The session database cannot be copied onto itself: ") + target);
    return false;
  }
  try {
    const InputBusyScope busy(ui);
    CopyDatabase(target, *SessionDb().TnSDatabase);
  } catch (const std::exception& e) {
    ui.ShowMessage(ErrorText(e));
    return false;
  }
  ui.Announce(QStringLiteral("Database copied to ") + target + QStringLiteral(" @ ") +
              FormatDateTime(u"yyyy-mm-dd h:nn:ss", Now()));
  return true;
}

bool RestoreSession(Session& session, DatabaseCommandUi& ui, const SessionDatabaseOpener& open, const QString& given) {
  session.AbortSessionRestore = false;
  const FeedInputPause pause;
  ui.HideAlert();
  if (ui.ReplayFileLoaded()) ui.CloseReplayFile();

  QString file = given;
  if (file.isEmpty()) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Open;
    choice.title = QStringLiteral("Open Session to load");
    choice.filter = kDatabaseFilter;
    choice.proposedName = CurrentSettings().DatabaseLoadFolder;
    file = ui.ChooseFile(choice);
  }
  if (file.isEmpty()) return false;

  QElapsedTimer clock;
  clock.start();
  RestoreScope scope(ui);
  scope.Begin();
  try {
    const QString name = QFileInfo(file).completeBaseName().replace(u'_', u' ');
    ReloadProgress& progress = ui.ShowAlertProgress(QStringLiteral("Loading Session \r\n") + name);
    ui.ShowProgress(QStringLiteral("Restoring Session ") + file);
    // The input timer may not drain feed data into a model that is being rebuilt.
    ui.SetInputBusy(true);
    // A file that holds no session would replace the followed session and its file with nothing.
    if (const QString refusal = RestoreRefusal(file); !refusal.isEmpty()) {
      ui.ShowMessage(refusal);
      return false;
    }
    if (!OpenRestoredDatabase(file, open)) return false;
    ui.AllowAlertDismiss();
    if (!LoadSessionFromDatabase(session, progress, true, 0, ui.TeamCars())) {
      ui.ShowMessage(QStringLiteral("A session is being loaded already."));
      return false;
    }
    ui.UpdateTrackDefinition();
    if (session.RankOrder.Length() >= 2 && session.LiveCompetitors.InRange(session.RankOrder[1].CompetitorIndex))
      UpdateRaceProjection(session, session.LiveCompetitors[session.RankOrder[1].CompetitorIndex]);
    ui.RedrawTrackMap();
    ui.ShowProgress(RestoredSessionCaption(session, ui.ApplicationTitle()));
  } catch (const std::exception& e) {
    ui.ShowMessage(ErrorText(e));
    return false;
  }
  scope.End();
  if (CurrentSettings().ShowDiagnostics) {
    const double seconds = double(clock.elapsed() % MSecsPerDay) / 1000.0;
    ui.ShowMessage(session.LiveSessionInfo.Description + QStringLiteral(" took ") +
                   SecondsToTimeText(true, 0, seconds) + QStringLiteral(" s."));
  }
  return true;
}

namespace {

QString RestoreUnderwayNote(const QString& folder) {
  return QDir(folder).filePath(QStringLiteral("restore-underway.note"));
}

// The newest raw log of the folder last written before `before`: the error, debug and ZID logs are
// not raw logs of a session.
QString NewestRawLog(const QString& logFolder, const QDateTime& before) {
  if (logFolder.isEmpty()) return {};
  for (const QFileInfo& info : QDir(logFolder).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Time)) {
    const QString name = info.fileName();
    if (name.contains(QLatin1String("_Debug_")) || name.contains(QLatin1String("_ErrorLog_")) ||
        name.startsWith(QLatin1String("ZIDv2_")))
      continue;
    if (before.isValid() && info.lastModified() > before) continue;
    return info.absoluteFilePath();
  }
  return {};
}

// The newest few session databases of the folder, newest first, but `except` and the weather files:
// an old archive of sessions is no session to offer at start.
QStringList NewestSessionDatabases(const QString& folder, const QString& except) {
  const QString skip = except.isEmpty() ? QString() : QFileInfo(except).absoluteFilePath();
  QStringList files;
  for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.abs")}, QDir::Files, QDir::Time)) {
    if (info.absoluteFilePath() == skip || info.fileName().endsWith(QLatin1String("_Weather.abs"), Qt::CaseInsensitive))
      continue;
    if (files.size() == 3) break;
    files << info.absoluteFilePath();
  }
  return files;
}

}  // namespace

QString LastSessionDatabase(const QString& folder, const QString& except) {
  for (const QString& file : NewestSessionDatabases(folder, except)) {
    bool hasSession = false;
    SessionDatabaseDamage(file, hasSession);
    if (hasSession) return file;
  }
  return {};
}

LastSessionOffer FindLastSession(const QString& folder, const QString& except, const QString& logFolder,
                                 const QDateTime& startedAt) {
  LastSessionOffer offer;
  const auto take = [&](const QString& database) {
    offer.Database = database;
    offer.RawLog = NotedRawLog(database);
    offer.Shortfall = offer.RawLog.isEmpty() ? QString() : NotedRawLogShortfall(database);
  };
  {
    QFile note(RestoreUnderwayNote(folder));
    if (note.size() <= 4096 && note.open(QIODevice::ReadOnly)) {
      const QString database = QString::fromUtf8(note.readAll()).trimmed();
      if (!database.isEmpty() && QFileInfo(database).isFile()) {
        take(database);
        offer.Interrupted = true;
        bool hasSession = false;
        offer.Damage = SessionDatabaseDamage(database, hasSession);
        if (!offer.Damage.isEmpty() && offer.RawLog.isEmpty()) offer.RawLog = NewestRawLog(logFolder, startedAt);
        return offer;
      }
    }
  }
  for (const QString& file : NewestSessionDatabases(folder, except)) {
    bool hasSession = false;
    const QString damage = SessionDatabaseDamage(file, hasSession);
    if (!damage.isEmpty()) {
      // The newest session may be the damaged one: an older file is no stand-in for it.
      take(file);
      offer.Damage = damage;
      if (offer.RawLog.isEmpty()) offer.RawLog = NewestRawLog(logFolder, startedAt);
      return offer;
    }
    if (hasSession) {
      take(file);
      return offer;
    }
  }
  return offer;
}

void NoteRestoreUnderway(const QString& folder, const QString& database) {
  QSaveFile note(RestoreUnderwayNote(folder));
  if (!note.open(QIODevice::WriteOnly)) return;
  note.write(QFileInfo(database).absoluteFilePath().toUtf8());
  CommitSaveFile(note);
}

void EndRestoreUnderway(const QString& folder) { QFile::remove(RestoreUnderwayNote(folder)); }
