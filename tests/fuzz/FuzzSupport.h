#pragma once

// What the fuzz targets share: the data folder, the seeds each target writes from tests/data when
// scripts/fuzz asks for them, and a private working folder.
//
// A target defines LLVMFuzzerInitialize and calls WriteSeedsIfAsked(Seeds) first: with
// TESKARO_FUZZ_SEEDS naming a folder, the target writes its seeds there and ends.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <vector>

#include "model/Session.h"
#include "store/SessionDatabase.h"

namespace fuzzsupport {

// tests/data, or TESKARO_TEST_DATA when set.
inline QString DataDir() {
  const QByteArray env = qgetenv("TESKARO_TEST_DATA");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
#ifdef TESKARO_TEST_DATA_DIR
  return QStringLiteral(TESKARO_TEST_DATA_DIR);
#else
  return QStringLiteral("tests/data");
#endif
}

inline QByteArray ReadData(const QString& relative) {
  QFile file(DataDir() + u'/' + relative);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file of a folder below tests/data whose name ends with suffix.
inline std::vector<QByteArray> ReadDataFolder(const QString& folder, const QString& suffix) {
  std::vector<QByteArray> files;
  const QDir dir(DataDir() + u'/' + folder);
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
    if (name.endsWith(suffix)) files.push_back(ReadData(folder + u'/' + name));
  return files;
}

// A long text cut at line ends into pieces of at most linesPerPiece lines, each piece beginning
// with the text's first headerLines lines (a CSV header), at most maxPieces pieces spread evenly
// over the text: libFuzzer works best on inputs of a few kilobytes.
inline std::vector<QByteArray> LinePieces(const QByteArray& text, int headerLines, int linesPerPiece, int maxPieces) {
  QList<QByteArray> lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  QByteArray header;
  for (int i = 0; i < headerLines && i < lines.size(); ++i) header += lines[i] + '\n';
  const qsizetype body = lines.size() - headerLines;
  std::vector<QByteArray> pieces;
  if (body <= 0) return {text};
  const qsizetype pieceCount = (body + linesPerPiece - 1) / linesPerPiece;
  const qsizetype step = std::max<qsizetype>(1, pieceCount / maxPieces);
  for (qsizetype p = 0; p < pieceCount && qsizetype(pieces.size()) < maxPieces; p += step) {
    QByteArray piece = header;
    for (qsizetype i = headerLines + p * linesPerPiece; i < lines.size() && i < headerLines + (p + 1) * linesPerPiece;
         ++i)
      piece += lines[i] + '\n';
    pieces.push_back(piece);
  }
  return pieces;
}

// Hex bytes with "XX*N" repeats and "#" comments (the form of the snapshot fixture).
inline QByteArray ParseHex(const QByteArray& text) {
  QByteArray bytes;
  for (QByteArray line : text.split('\n')) {
    const qsizetype hash = line.indexOf('#');
    if (hash >= 0) line.truncate(hash);
    for (const QByteArray& token : line.simplified().split(' ')) {
      if (token.isEmpty()) continue;
      const qsizetype star = token.indexOf('*');
      if (star >= 0)
        bytes.append(QByteArray::fromHex(token.left(star)).repeated(token.mid(star + 1).toInt()));
      else
        bytes.append(QByteArray::fromHex(token));
    }
  }
  return bytes;
}

// Writes bytes as the whole of a file; false when it cannot be written.
inline bool WriteWholeFile(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The results feed's seeds (rmon, rmonRecords): pieces of the real capture, the golden replays and
// the RMON fixtures kept for regressions, and the hostile seeds.
inline std::vector<QByteArray> RmonSeeds() {
  std::vector<QByteArray> seeds;
  for (const QByteArray& capture : ReadDataFolder(QStringLiteral("rmon"), QStringLiteral(".txt")))
    for (QByteArray& piece : LinePieces(capture, 0, 12, 300)) seeds.push_back(piece);
  for (const QByteArray& input : ReadDataFolder(QStringLiteral("rmon"), QStringLiteral(".log")))
    for (QByteArray& piece : LinePieces(input, 0, 12, 50)) seeds.push_back(piece);
  // Inputs that once broke the decoder, whole.
  for (const QByteArray& input : ReadDataFolder(QStringLiteral("seeds/rmon"), QStringLiteral(".log")))
    seeds.push_back(input);
  return seeds;
}

// The session CSV's seeds (csv, csvRows): the CSV fixtures whole, and the longer ones cut into
// pieces that keep the header.
inline std::vector<QByteArray> CsvSeeds() {
  std::vector<QByteArray> seeds;
  for (const QByteArray& file : ReadDataFolder(QStringLiteral("csv"), QStringLiteral(".csv"))) {
    seeds.push_back(file);
    if (file.count('\n') > 40)
      for (QByteArray& piece : LinePieces(file, 1, 20, 20)) seeds.push_back(piece);
  }
  for (const QByteArray& file : ReadDataFolder(QStringLiteral("seeds/csv"), QStringLiteral(".csv")))
    seeds.push_back(file);
  return seeds;
}

// A fresh in-memory session database in folder: targets that write rows open one now and then,
// so the tables never outgrow the run.
inline void OpenInMemorySessionDatabase(const QString& folder) {
  SessionDatabaseSetup setup;
  setup.databaseFolder = folder;
  setup.dataFolder = folder;
  setup.programFileName = QStringLiteral("teskaro");
  setup.inMemory = true;
  if (!OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("fuzz.abs"), true)) std::abort();
}

// The application object the sockets, timers and processes need; made once.
inline void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Runs the event loop until done() holds; false when it did not within ms. A ticking timer wakes
// the loop, so a condition no signal announces is still seen.
inline bool RunEventsUntil(const std::function<bool()>& done, int ms) {
  QTimer tick;
  tick.start(2);
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.hasExpired(ms)) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// The pieces of a fuzz input cut at zero bytes, at most maxPieces (the last keeps the rest).
inline std::vector<QByteArray> ZeroCutPieces(const QByteArray& bytes, int maxPieces) {
  std::vector<QByteArray> pieces;
  qsizetype from = 0;
  while (int(pieces.size()) + 1 < maxPieces) {
    const qsizetype zero = bytes.indexOf('\0', from);
    if (zero < 0) break;
    pieces.push_back(bytes.mid(from, zero - from));
    from = zero + 1;
  }
  pieces.push_back(bytes.mid(from));
  return pieces;
}

inline void WriteSeedsIfAsked(const std::function<std::vector<QByteArray>()>& seeds) {
  const QByteArray folder = qgetenv("TESKARO_FUZZ_SEEDS");
  if (folder.isEmpty()) return;
  const QString path = QString::fromLocal8Bit(folder);
  QDir().mkpath(path);
  int n = 0;
  for (const QByteArray& seed : seeds()) {
    QFile file(path + QStringLiteral("/seed-%1").arg(++n, 4, 10, QChar(u'0')));
    if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) std::exit(1);
  }
  std::exit(n > 0 ? 0 : 1);
}

}  // namespace fuzzsupport
