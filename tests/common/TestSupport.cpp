/*
 * Supplies what the test programs share: a session for each suite, test data and picture paths,
 * CSV and diff helpers, private user folders, and routines run in a child copy of the program. A
 * child is the same executable started with a routine's name in its environment; RunChildRoutine
 * finds that name in the registry and returns the routine's exit code. User folders have to be set
 * up before anything reads the XDG variables or DataFolder. The file size limit at the end lets a
 * test make writes fail as on a full disk.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <limits>
#include <map>
#include <vector>
#include <memory>
#include <string>
#include <sys/resource.h>

#include "feeds/RaceGenerator.h"
#include "model/ModelSettings.h"
#include "utils/CsvText.h"
#include "utils/ProgramLocation.h"

namespace testsupport {

namespace {

// The session lasts for a whole suite, so its tests see what earlier ones left in it, while the
// settings are reset before each test.
class SessionPerSuite : public ::testing::EmptyTestEventListener {
  void OnTestSuiteStart(const ::testing::TestSuite&) override {
    session_ = std::make_unique<Session>();
    scope_ = std::make_unique<SessionScope>(*session_);
  }
  void OnTestSuiteEnd(const ::testing::TestSuite&) override {
    // The scope was built on the session, so it has to go first.
    scope_.reset();
    session_.reset();
  }
  // Every test starts from the settings a fresh program has, whatever ran before it (shuffled runs).
  void OnTestStart(const ::testing::TestInfo&) override { ResetModelSettings(); }

  std::unique_ptr<Session> session_;
  std::unique_ptr<SessionScope> scope_;
};

}  // namespace

// GoogleTest takes ownership of an appended listener and deletes it.
void InstallSessionPerSuite() { ::testing::UnitTest::GetInstance()->listeners().Append(new SessionPerSuite); }

QString DataDir() {
  const QByteArray env = qgetenv("TESKARO_TEST_DATA");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  return QStringLiteral(TESKARO_TEST_DATA_DIR);
}

QString DataFile(const QString& relative) { return DataDir() + QLatin1Char('/') + relative; }

QString PicturePath(const QString& name) {
  // Static, so the folder and its pictures last until the program exits and are then removed. A
  // folder chosen through the environment is kept.
  static const QTemporaryDir temporary;
  const QString chosen = qEnvironmentVariable("TESKARO_TEST_PICTURES");
  const QString path = (chosen.isEmpty() ? temporary.path() : chosen) + QLatin1Char('/') + name;
  // The name may contain subfolders, so the file's own parent is created.
  QDir().mkpath(QFileInfo(path).absolutePath());
  return path;
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    // A non-fatal failure: the test is marked failed but goes on with empty contents.
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return {};
  }
  return f.readAll();
}

QStringList CsvLines(const QByteArray& csv) {
  // Only CRLF ends a line here, so a lone line feed inside a quoted field does not split it.
  return QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QStringList CsvFields(const QString& line) {
  QStringList fields;
  QStringView rest(line);
  while (!rest.isEmpty()) fields << NextCsvField(rest);
  return fields;
}

// Gives an empty string for equal inputs. Otherwise it builds a table of common lines, walks it
// into a script of kept, added and removed lines, and prints the changes as hunks with three lines
// of context.
std::string UnifiedDiff(const QByteArray& expected, const QByteArray& actual, const QString& expectedName,
                        const QString& actualName) {
  if (expected == actual) return {};
  const QList<QByteArray> a = expected.split('\n'), b = actual.split('\n');
  const qsizetype n = a.size(), m = b.size();
  // Longest common subsequence of lines, from the end: small files, a plain table does.
  std::vector<std::vector<int32_t>> common(size_t(n + 1), std::vector<int32_t>(size_t(m + 1), 0));
  // common[i][j] is the number of lines a from i and b from j have in common. The extra last row
  // and column stay 0, so the end of either file needs no special case.
  for (qsizetype i = n - 1; i >= 0; --i)
    for (qsizetype j = m - 1; j >= 0; --j)
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  struct Line {
    char mark;
    qsizetype i, j;  // positions in a and b before this line
  };
  std::vector<Line> script;
  qsizetype i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      script.push_back({' ', i++, j++});
    } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
      script.push_back({'+', i, j++});
    } else {
      script.push_back({'-', i++, j});
    }
  }
  std::string out = "--- " + expectedName.toStdString() + "\n+++ " + actualName.toStdString() + "\n";
  constexpr qsizetype kContext = 3;
  for (size_t k = 0; k < script.size();) {
    if (script[k].mark == ' ') {
      ++k;
      continue;
    }
    // One hunk: from kContext lines before this change to kContext lines after the last change
    // that is no more than 2 * kContext lines further on.
    size_t first = k >= size_t(kContext) ? k - kContext : 0;
    size_t last = k;
    // last moves as changes are found, so nearby ones share a hunk. With changes at 10 and 16, the
    // hunk covers script entries 7 to 19. With 10 and 17 there are two hunks, and the second
    // starts at 14, where the first ended.
    for (size_t q = k; q < script.size() && q <= last + size_t(2 * kContext); ++q)
      if (script[q].mark != ' ') last = q;
    const size_t end = std::min(script.size(), last + size_t(kContext) + 1);
    qsizetype countA = 0, countB = 0;
    for (size_t q = first; q < end; ++q) {
      // Kept lines count on both sides, as the hunk header expects; its line numbers start at 1.
      if (script[q].mark != '+') ++countA;
      if (script[q].mark != '-') ++countB;
    }
    out += "@@ -" + std::to_string(script[first].i + 1) + ',' + std::to_string(countA) + " +" +
           std::to_string(script[first].j + 1) + ',' + std::to_string(countB) + " @@\n";
    for (size_t q = first; q < end; ++q) {
      const QByteArray& text = script[q].mark == '+' ? b[script[q].j] : a[script[q].i];
      out += script[q].mark;
      // Carriage returns are left out of the printout, so a line that differs only in its ending
      // shows as a removed and an added line with the same text.
      out += QByteArray(text).replace('\r', "").toStdString();
      out += '\n';
    }
    k = end;
  }
  return out;
}

namespace {

std::map<std::string, ChildRoutine>& ChildRoutines() {
  // Made on first use, so routines can be registered during static initialization whatever order
  // the source files are initialized in.
  static std::map<std::string, ChildRoutine> routines;
  return routines;
}

}  // namespace

bool RegisterChildRoutine(const char* name, ChildRoutine routine) {
  ChildRoutines()[name] = routine;
  return true;
}

QByteArray RaceOpening() {
  RaceOptions options;
  options.Cars = 4;
  options.Classes = 2;
  options.Hours = 0.1;
  const QList<QByteArray> lines = RaceLog(options).split('\n');
  QByteArray opening;
  for (const QByteArray& line : lines.mid(0, 12)) opening += line + '\n';
  return opening;
}

void IsolateUserFolders() {
  // Only the process that made the folder holds this, so a child copy does not remove it on exit.
  static std::unique_ptr<QTemporaryDir> made;
  QString home = qEnvironmentVariable("TESKARO_TEST_HOME");
  if (home.isEmpty()) {
    made = std::make_unique<QTemporaryDir>();
    if (!made->isValid()) return;
    home = made->path();
    // Child processes inherit the variable and so share this folder instead of making their own.
    qputenv("TESKARO_TEST_HOME", QFile::encodeName(home));
  }
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const QString folder = home + QLatin1Char('/') + QString::fromLatin1(name);
    QDir().mkpath(folder);
    qputenv(name, QFile::encodeName(folder));
  }
  DataFolder = home + QStringLiteral("/data/");
  QDir().mkpath(DataFolder);
}

std::optional<int> RunChildRoutine() {
  const QByteArray name = qgetenv("TESKARO_TEST_CHILD");
  // No value means an ordinary test run, and main goes on to GoogleTest.
  if (name.isEmpty()) return std::nullopt;
  const auto found = ChildRoutines().find(name.toStdString());
  if (found == ChildRoutines().end()) return 125;  // a name this program does not know
  return found->second();
}

QProcessEnvironment ChildRoutineEnvironment(const char* name) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TESKARO_TEST_CHILD"), QString::fromLatin1(name));
  return environment;
}

void StartChildRoutine(QProcess& child, const char* name, const std::vector<std::pair<QString, QString>>& settings) {
  QProcessEnvironment environment = ChildRoutineEnvironment(name);
  // Inserted last, so a setting overrides an inherited variable of the same name.
  for (const auto& [key, value] : settings) environment.insert(key, value);
  child.setProcessEnvironment(environment);
  // Returns without waiting for the child; the caller has to wait for it and read its exit code.
  child.start(QCoreApplication::applicationFilePath(), QStringList());
}

bool SetMostFileBytes(uint64_t mostBytes) {
  // By default this signal ends the process when a write passes the limit; ignored, the write
  // fails with an error instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  // Only the soft limit moves. The hard limit stays, so a later call can raise the soft one again.
  limit.rlim_cur = std::min<rlim_t>(mostBytes, limit.rlim_max);
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Turning it off asks for the largest value, which is cut to the hard limit, not to the soft limit
// that held before.
bool SetDiskFull(bool full) { return SetMostFileBytes(full ? 0 : std::numeric_limits<uint64_t>::max()); }

}  // namespace testsupport
