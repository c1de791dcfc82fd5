#pragma once

// The General page's Clean buttons: old files of a folder deleted after a Yes, never the open
// session database, its WAL files or the raw log being written.

#include <QString>
#include <QStringList>

class QWidget;
class SetupFrame;

// Asks `question`; on Yes deletes the files of the folder typed in the edit matching `patterns`
// ("*.log"), each named in the dialog's caption as "Deleted: " or "Not Deleted: ". The files deleted.
QStringList CleanOldFiles(SetupFrame& frame, QWidget* dialog, const QString& folderText, const QStringList& patterns,
                          const QString& question);
