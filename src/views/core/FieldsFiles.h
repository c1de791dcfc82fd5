#pragma once

// The column files of the views (".fields": one column title a line), read and written without a
// window. A column file is untrusted: reads are bounded and a window takes at most
// kMaxFieldsColumns titles of it.

#include <QDate>
#include <QString>
#include <QStringList>

// The most columns a view takes from a column file, and the longest title it keeps.
constexpr int kMaxFieldsColumns = 50;
constexpr int kMaxFieldsTitleLength = 100;
// The bytes of a column file that are read; the rest is ignored.
constexpr qint64 kMaxFieldsFileBytes = 1 << 20;

// ---- The scoreboards' column files ----

// The column file of a session code: the data folder's "<code>.fields", dropping the code's last
// character while no such file exists; ".fields" when none matches.
QString ScoreboardFieldsFile(const QString& dataFolder, const QString& sessionCode);
// Its titles (one a line); empty when it cannot be read.
QStringList ReadFieldsFile(const QString& fileName);
bool WriteFieldsFile(const QString& fileName, const QStringList& titles);
// The titles of the automatic layout a column file gives: those before the first empty line, at most
// kMaxFieldsColumns, each cut to kMaxFieldsTitleLength characters.
QStringList FieldsFileLayout(const QStringList& fileTitles);

// ---- The running order's and the pit lane monitor's column files ----

// The titles of a column file, one per line; false when the file cannot be read (the list is then
// left alone).
bool LoadColumnTitles(const QString& path, QStringList& titles);
// Writes the titles one per line; failures are ignored.
void SaveColumnTitles(const QString& path, const QStringList& titles);
// Moves an unreadable column file aside: "<base>_yyyy-mm-dd.fields" in the same folder.
void MoveColumnFileAside(const QString& path, const QString& base, const QDate& day);
