#pragma once

// The CSV importer window: a session CSV file read into the model ("Process File"), then what the
// file does not carry derived ("Apply"). The work is CsvImporter's; the window binds its check
// boxes to the importer's options and shows its caption, progress lines and messages.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "store/CsvImport.h"

struct Session;

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class WindowUi;

// The five help lines of the memo; the website line names the given address (a setting).
QStringList CsvImporterHelpLines(const QString& timingWebsite);

class TfrmCSVImporter : public QDialog {
  Q_OBJECT

 public:
  // importer: the import the session host started; its session's code is shown after a Process File.
  TfrmCSVImporter(CsvImporter& importer, WindowUi& ui, QWidget* parent = nullptr);
  ~TfrmCSVImporter() override;

  // The address of the series' timing website in the help lines.
  QString TimingWebsite;
  CsvImporter& Importer() { return importer_; }

  void FormShow();
  void FormResize();
  // "Process File": asks for the file; ProcessFile runs on a chosen one.
  void ProcessUnicode();
  // False when the file could not be read or is no session CSV (nothing imported).
  bool ProcessFile(const QString& fileName);
  void ApplyImport();

  QLineEdit* edtFilename = nullptr;
  QPlainTextEdit* mmoOutput = nullptr;
  QPushButton* btnProcess = nullptr;
  QPushButton* btnApply = nullptr;
  QCheckBox* cbxCrossings = nullptr;
  QCheckBox* cbxSections = nullptr;
  QCheckBox* cbxPitStops = nullptr;
  QCheckBox* cbxLaps = nullptr;
  QCheckBox* cbxRaceRank = nullptr;
  QLabel* labSessionCode = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowOptions();
  Session& session_;
  WindowUi& ui_;
  CsvImporter& importer_;
  bool shown_ = false;
};
