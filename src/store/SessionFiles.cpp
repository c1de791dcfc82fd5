#include "store/SessionFiles.h"

#include "platform/Files.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "model/ModelSettings.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "store/SessionDatabase.h"
#include "store/BlockCodec.h"
#include "store/SessionUi.h"
#include "store/SnapshotStream.h"
#include "utils/Compression.h"
#include "utils/TextRoutines.h"

namespace {

std::function<void(SessionUi&)>& Reloader() {
  static std::function<void(SessionUi&)> reloader;
  return reloader;
}

// " (1.234s) @ 2024-06-15 9:05:07": the time the command has run and the moment it ended.
class CommandClock {
 public:
  CommandClock() { timer_.start(); }
  QString Took() const {
    return QStringLiteral(" (") + FormatFixed(double(timer_.elapsed()) / 1000.0, 3, DecimalSeparator()) +
           QStringLiteral("s)") + At();
  }
  static QString At() { return QStringLiteral(" @ ") + FormatDateTime(u"yyyy-mm-dd h:nn:ss", Now()); }

 private:
  QElapsedTimer timer_;
};

// Reads the telemetry file into TelemetryLog; raises when the file cannot be read.
void ReadTelemetryFile(Session& session, const QString& fileName) {
  const QByteArray bytes = ReadFileBytes(fileName);
  qsizetype position = 0;
  ReadTelemetryLog(session, bytes, position);
}

}  // namespace

QString SessionDialogFileName(Session& session) {
  const QString database = SessionDatabaseFileName();
  return database.isEmpty() ? AutomaticSessionFileName(session) : ReplaceExtension(database, QStringLiteral(".bin"));
}

QString AutomaticSessionFileName(Session& session) {
  QString name;
  if (!session.LiveSessionInfo.EventName.isEmpty()) name += session.LiveSessionInfo.EventName + QLatin1Char('_');
  if (!session.TrackData.Venue.isEmpty()) name += session.TrackData.Venue + QLatin1Char('_');
  name +=
      session.LiveSessionInfo.RunName.isEmpty() ? session.LiveSessionInfo.SessionCode : session.LiveSessionInfo.RunName;
  name += QStringLiteral(".bin");
  const QString database = SessionDatabaseFileName();
  const QString folder =
      database.isEmpty() ? CurrentSettings().DatabaseFolder : QFileInfo(database).absolutePath() + QLatin1Char('/');
  return folder + CleanFileName(name);
}

QString TelemetryFileName(const QString& sessionFile) {
  return ReplaceExtension(sessionFile, QStringLiteral("_Telemetry.bin"));
}

bool WriteFileAtomically(const QString& fileName, const std::function<void(QIODevice&)>& write, QString* error) {
  QSaveFile file(fileName);
  if (!OpenFile(file, QIODevice::WriteOnly)) {
    if (error) *error = QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString());
    return false;
  }
  try {
    write(file);
  } catch (const Exception& e) {
    file.cancelWriting();
    if (error) *error = e.Message();
    return false;
  } catch (const std::exception& e) {  // memory, mostly: a failed save is told, never left to end the program
    file.cancelWriting();
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
  if (!CommitSaveFile(file)) {
    if (error) *error = QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString());
    return false;
  }
  return true;
}

QByteArray CompressedSessionSnapshot(Session& session, QString* error) {
  QByteArray compressed;
  QBuffer buffer(&compressed);
  buffer.open(QIODevice::WriteOnly);
  try {
    if (!WriteCompressedSessionSnapshot(LiveSessionSnapshot(session), buffer, kSnapshotDeflateLevel, error)) return {};
  } catch (const std::exception& e) {  // memory, mostly
    if (error) *error = QString::fromUtf8(e.what());
    return {};
  }
  return compressed;
}

namespace {

// The inflated stream, read as the decoder asks for it.
class InflatedBytes : public ByteSource {
 public:
  explicit InflatedBytes(ZlibInflater& inflater) : inflater_(inflater) {}
  qsizetype Fill(char* into, qsizetype room) override { return inflater_.Read(into, room); }

 private:
  ZlibInflater& inflater_;
};

}  // namespace

bool LoadCompressedSessionSnapshot(Session& session, QIODevice& compressed, SessionUi& ui, QString* error) {
  SessionSnapshot snapshot;
  try {
    // The inflated stream, read a piece at a time (a day-long race of 60 cars makes about 200 MB),
    // is never held whole: the bound guards against a bomb, and is the one every writer keeps to.
    const int64_t limit = SnapshotStreamLimit();
    ZlibInflater inflater(compressed, limit);
    InflatedBytes source(inflater);
    ByteReader reader(source, limit);
    QString decodeError;
    const bool decoded = DecodeSessionSnapshot(reader, snapshot, &decodeError);
    // Only a stream that inflates whole is a snapshot, and a fault of the stream is told before
    // the block it cut short.
    inflater.Finish();
    if (!decoded) {
      if (error) *error = decodeError;
      return false;
    }
  } catch (const Exception& e) {
    if (error) *error = e.Message();
    return false;
  }
  return UseSessionSnapshot(session, std::move(snapshot), ui, error);
}

bool LoadCompressedSessionSnapshot(Session& session, const QByteArray& compressed, SessionUi& ui, QString* error) {
  QByteArray bytes = compressed;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return LoadCompressedSessionSnapshot(session, buffer, ui, error);
}

bool SaveSessionStream(Session& session, SessionUi& ui, bool fromMenu, bool logTelemetry) {
  QString fileName;
  if (fromMenu) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = QStringLiteral("Save Session");
    choice.filter = QLatin1String(kSessionFileFilter);
    choice.defaultExtension = QStringLiteral(".bin");
    choice.proposedName = SessionDialogFileName(session);
    fileName = ui.ChooseFile(choice);
    if (fileName.isEmpty()) return false;
  } else {
    fileName = AutomaticSessionFileName(session);
  }
  const CommandClock clock;

  SessionSnapshot live;
  try {
    live = LiveSessionSnapshot(session);
  } catch (const std::exception&) {
    ui.Announce(QStringLiteral("ERROR: Session NOT Saved ") + fileName + clock.Took());
    return false;
  }
  // Encoded while it is deflated: the stream is never held whole.
  QString error;
  bool encodeFailed = false;
  if (!WriteFileAtomically(
          fileName,
          [&](QIODevice& file) {
            if (!WriteCompressedSessionSnapshot(live, file, kSnapshotDeflateLevel, &error, &encodeFailed))
              throw EInOutError(error);
          },
          &error)) {
    ui.Announce((encodeFailed ? QStringLiteral("ERROR: Session NOT Saved ")
                              : QStringLiteral("COMPRESS ERROR: Session NOT Saved ")) +
                fileName + clock.Took());
    return false;
  }
  ui.Announce(QStringLiteral("Session Saved ") + fileName + clock.Took());

  if (fromMenu && logTelemetry && ui.Confirm(QStringLiteral("Save Telemetry?"))) {
    const bool saved = WriteFileAtomically(TelemetryFileName(fileName), [&session](QIODevice& file) {
      if (!WriteTelemetryLog(session, file)) throw EInOutError(QStringLiteral("Stream write error"));
    });
    ui.Announce((saved ? QStringLiteral("Telemetry Saved ") : QStringLiteral("ERROR: Telemetry NOT Saved ")) +
                fileName + clock.Took());
  }
  return true;
}

namespace {

struct BackgroundSaves {
  std::mutex lock;
  std::vector<std::future<QString>> pending;      // each gives its failure's reason, empty when saved
  std::vector<std::shared_future<void>> reading;  // each ready once its save no longer reads the model
  std::shared_future<void> lastWrite;             // ready once the latest save is written or failed
};

BackgroundSaves& Saves() {
  static BackgroundSaves saves;
  return saves;
}

std::function<void(SaveStage)>& WorkerHook() {
  static std::function<void(SaveStage)> hook;
  return hook;
}

// Sets its promise however the scope is left.
struct Fulfil {
  std::promise<void>& promise;
  ~Fulfil() { promise.set_value(); }
};

}  // namespace

bool SaveSessionStreamInBackground(Session& session, SessionUi& ui) {
  // One save at a time: a session that ends while the one before is still being saved waits for it,
  // so sessions that end faster than they are saved hold one session and one save, never a queue.
  std::shared_future<void> before;
  {
    const std::lock_guard<std::mutex> guard(Saves().lock);
    before = Saves().lastWrite;
  }
  if (before.valid()) before.wait();
  const QString fileName = AutomaticSessionFileName(session);
  const CommandClock clock;
  // A copy that shares the live arrays: cheap here, read by the worker until it has encoded it.
  SessionSnapshot live;
  try {
    live = LiveSessionSnapshot(session);
  } catch (const std::exception&) {
    ui.Announce(QStringLiteral("ERROR: Session NOT Saved ") + fileName + clock.Took());
    return false;
  }
  // Encoding and deflating a day's race took seconds of the close; the file is whole or not there,
  // as in the foreground.
  auto encoded = std::make_shared<std::promise<void>>();
  auto written = std::make_shared<std::promise<void>>();
  std::shared_future<void> reading = encoded->get_future().share();
  std::unique_lock<std::mutex> guard(Saves().lock);
  // Saves are written in the order they were taken: a later save of the same session is the file.
  auto save = std::async(
      std::launch::async,
      [fileName, live = std::move(live), encoded, written, previous = Saves().lastWrite,
       hook = WorkerHook()]() mutable -> QString {
        const Fulfil writeDone{*written};
        // The arrays' element writes are seen through every copy: the model is free again only
        // once the copy is gone, which the encoder says as soon as it has read its last car.
        bool released = false;
        const std::function<void()> release = [&] {
          if (released) return;
          released = true;
          live = SessionSnapshot{};
          encoded->set_value();
        };
        struct ReleaseAtEnd {
          const std::function<void()>& release;
          ~ReleaseAtEnd() { release(); }
        } releaseAtEnd{release};
        QString error;
        bool encodeFailed = false;
        try {
          if (hook) hook(SaveStage::Encode);
          // Encoded while it is deflated and written: the stream is never held whole.
          if (WriteFileAtomically(
                  fileName,
                  [&](QIODevice& file) {
                    if (!WriteCompressedSessionSnapshot(live, file, kQuickDeflateLevel, &error, &encodeFailed, release))
                      throw EInOutError(error);
                    release();
                    // Saves replace their file in the order they were taken: each file is whole in
                    // its temporary by now, and is renamed over the target after the one before.
                    if (hook) hook(SaveStage::Write);
                    if (previous.valid()) previous.wait();
                  },
                  &error))
            return {};
        } catch (const std::exception& e) {
          error = QString::fromUtf8(e.what());
          encodeFailed = true;
        }
        release();
        if (previous.valid()) previous.wait();
        return (encodeFailed ? QStringLiteral("ERROR: Session NOT Saved ")
                             : QStringLiteral("COMPRESS ERROR: Session NOT Saved ")) +
               fileName + QStringLiteral(": ") + error;
      });
  Saves().lastWrite = written->get_future().share();
  Saves().pending.push_back(std::move(save));
  Saves().reading.push_back(std::move(reading));
  guard.unlock();
  // The write goes on behind: no time to report yet, and the session's name says which file.
  ui.Announce(QStringLiteral("Session Saving ") + QFileInfo(fileName).completeBaseName() + CommandClock::At());
  return true;
}

void SetSessionSaveWorkerHook(std::function<void(SaveStage)> hook) { WorkerHook() = std::move(hook); }

void WaitForSessionSnapshots() {
  std::vector<std::shared_future<void>> reading;
  {
    const std::lock_guard<std::mutex> guard(Saves().lock);
    reading.swap(Saves().reading);
  }
  for (const std::shared_future<void>& save : reading) save.wait();
}

QStringList WaitForSessionSaves() {
  WaitForSessionSnapshots();
  std::vector<std::future<QString>> pending;
  {
    const std::lock_guard<std::mutex> guard(Saves().lock);
    pending.swap(Saves().pending);
  }
  QStringList failures;
  for (std::future<QString>& save : pending) {
    QString failure;
    try {
      failure = save.get();
    } catch (const std::exception& error) {
      failure = QStringLiteral("ERROR: Session NOT Saved: ") + QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty()) failures << failure;
  }
  return failures;
}

QStringList TakeFinishedSaveFailures() {
  QStringList failures;
  const std::lock_guard<std::mutex> guard(Saves().lock);
  auto& pending = Saves().pending;
  for (auto save = pending.begin(); save != pending.end();) {
    if (save->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++save;
      continue;
    }
    try {
      const QString failure = save->get();
      if (!failure.isEmpty()) failures << failure;
    } catch (const std::exception& error) {
      failures << QStringLiteral("ERROR: Session NOT Saved: ") + QString::fromUtf8(error.what());
    }
    save = pending.erase(save);
  }
  return failures;
}

SessionLoadResult LoadSessionStream(Session& session, SessionUi& ui) {
  FileChoice choice;
  choice.title = QStringLiteral("Load Session");
  choice.filter = QLatin1String(kSessionFileFilter);
  choice.proposedName = SessionDialogFileName(session);
  const QString fileName = ui.ChooseFile(choice);
  if (fileName.isEmpty()) return SessionLoadResult::Cancelled;
  ui.ShowProgress(QStringLiteral("Load Session"));
  const CommandClock clock;
  ui.Announce(QStringLiteral("Session Loading ") + fileName + CommandClock::At());

  auto fail = [&](const QString& reason) {
    ui.Announce(QStringLiteral("ERROR: Session NOT Loaded ") + fileName + clock.Took());
    ui.ShowMessage(reason);
    return SessionLoadResult::Failed;
  };

  if (QFileInfo(fileName).suffix().compare(QStringLiteral("bin"), Qt::CaseInsensitive) != 0) {
    // Not a snapshot: the session comes back from the database that is open; the file is not read.
    if (!Reloader()) return fail(QStringLiteral("The session cannot be reloaded from the database."));
    try {
      Reloader()(ui);
    } catch (const Exception& e) {
      return fail(e.Message());
    }
    ui.Announce(QStringLiteral("Session Loaded ") + fileName + clock.Took());
    return SessionLoadResult::DatabaseReloaded;
  }

  QString error;
  {
    QFile file(fileName);
    if (!OpenFile(file, QIODevice::ReadOnly))
      return fail(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    if (!LoadCompressedSessionSnapshot(session, file, ui, &error)) return fail(error);
  }
  ui.Announce(QStringLiteral("Session Loaded ") + fileName + clock.Took());

  const QString telemetryFile = TelemetryFileName(fileName);
  if (QFileInfo::exists(telemetryFile) && ui.Confirm(QStringLiteral("Telemetry Available, Load Telemetry Log?"))) {
    try {
      ReadTelemetryFile(session, telemetryFile);
      ui.Announce(QStringLiteral("Session Telemetry Loaded ") + fileName + clock.Took());
    } catch (const Exception& e) {
      ui.ShowMessage(e.Message());
    }
  }
  return SessionLoadResult::SnapshotLoaded;
}

bool LoadTelemetryStream(Session& session, SessionUi& ui) {
  FileChoice choice;
  choice.title = QStringLiteral("Load Telemetry");
  const QString fileName = ui.ChooseFile(choice);
  if (fileName.isEmpty()) return false;
  const CommandClock clock;
  try {
    ReadTelemetryFile(session, fileName);
  } catch (const Exception& e) {
    ui.ShowMessage(e.Message());
    return false;
  }
  ui.Announce(QStringLiteral("Session Telemetry Loaded ") + fileName + clock.Took());
  return true;
}

void SetSessionDatabaseReloader(std::function<void(SessionUi& ui)> reloader) { Reloader() = std::move(reloader); }
