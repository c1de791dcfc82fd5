#pragma once

// Shared by the session CSV tests: a clean model with its program folders and session database
// inside a temporary directory, and file helpers.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "store/CsvImport.h"
#include "store/SessionDatabase.h"
#include "utils/ProgramLocation.h"

namespace csvtest {

inline QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void PutFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// A clean live model whose data, log and database folders are a temporary directory; with a
// session database "session.abs" open there when asked.
class CleanSession {
 public:
  explicit CleanSession(bool withDatabase = true) {
    ResetModelGlobals();
    folder_ = dir_.path() + u'/';
    DataFolder = folder_;
    DataFileBase = folder_ + QStringLiteral("teskaro");
    CurrentSettings().DatabaseFolder = folder_;
    CurrentSettings().LogPath = folder_;
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    if (withDatabase) Open(QStringLiteral("session.abs"));
  }
  ~CleanSession() {
    CloseSessionDatabase(CurrentSession());
    DataFolder.clear();
    DataFileBase.clear();
  }
  CleanSession(const CleanSession&) = delete;
  CleanSession& operator=(const CleanSession&) = delete;

  bool Open(const QString& fileName) {
    SessionDatabaseSetup setup;
    setup.databaseFolder = folder_;
    setup.dataFolder = folder_;
    setup.programFileName = QStringLiteral("teskaro");
    return OpenSessionDatabase(CurrentSession(), setup, fileName, false);
  }
  QString Path(const QString& name) const { return folder_ + name; }

 private:
  QTemporaryDir dir_;
  QString folder_;
};

// The hand-written race of tests/data/csv/imported-field.csv imported at time scale 2, as a user
// imports it: no session type named.
inline void ImportHandWrittenField() {
  CurrentSession().LiveSessionInfo.TimeScale = 2;
  CsvImporter importer{CurrentSession()};
  ASSERT_TRUE(importer.ProcessUnicode(testsupport::DataFile(QStringLiteral("csv/imported-field.csv"))));
  ASSERT_TRUE(importer.Problems.isEmpty()) << importer.Problems.join(u'\n').toStdString();
  importer.ApplyImport();
}

// The race past 24 hours of tests/data/csv/retired-field.csv, two cars retiring, imported at time
// scale 2 as a race.
inline void ImportRetiredField() {
  CurrentSession().LiveSessionInfo.TimeScale = 2;
  CsvImporter importer{CurrentSession()};
  ASSERT_TRUE(importer.ProcessUnicode(testsupport::DataFile(QStringLiteral("csv/retired-field.csv"))));
  ASSERT_TRUE(importer.Problems.isEmpty()) << importer.Problems.join(u'\n').toStdString();
  importer.ApplyImport();
}

}  // namespace csvtest
