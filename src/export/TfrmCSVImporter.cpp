/*
 * Puts a dialog in front of a CSV importer that lives outside it: the user picks a file, processes
 * it and then applies the calculations. The constructor ties the check boxes to the importer's
 * options and hangs the dialog's callbacks on the importer's host; the destructor takes the
 * callbacks off again. ProcessFile has to succeed with imported rows before Apply is enabled, and
 * each Apply needs a new Process File before the next one.
 */
#include "export/TfrmCSVImporter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "model/ModelSettings.h"
#include "widgets/WindowUi.h"

// A blank website name falls back to a general phrase, so step A still reads as a sentence.
QStringList CsvImporterHelpLines(const QString& timingWebsite) {
  const QString site =
      timingWebsite.trimmed().isEmpty() ? QStringLiteral("the series' timing website") : timingWebsite.trimmed();
  return {QStringLiteral("CSV Import Module."),
          QStringLiteral("A. Download CSV from ") + site + QStringLiteral(" for each session."),
          QStringLiteral("B. Import CSV files into Teskaro"), QString(),
          QStringLiteral("Make sure you clear the session before importing another session or else the data will "
                         "overwrite the existing session.")};
}

// The importer is held by reference and has to outlive the dialog, as the destructor still writes
// to it.
TfrmCSVImporter::TfrmCSVImporter(CsvImporter& importer, WindowUi& ui, QWidget* parent)
    : QDialog(parent), session_(importer.BoundSession()), ui_(ui), importer_(importer) {
  setObjectName(QStringLiteral("frmCSVImporter"));
  setWindowTitle(QStringLiteral("CSV Importer"));
  resize(680, 375);
  auto* label = new QLabel(QStringLiteral("Filename"), this);
  label->setGeometry(8, 12, 60, 20);
  edtFilename = new QLineEdit(this);
  edtFilename->setObjectName(QStringLiteral("edtFilename"));
  edtFilename->setGeometry(70, 8, 414, 24);
  label->setBuddy(edtFilename);
  btnProcess = new QPushButton(QStringLiteral("Process File"), this);
  btnProcess->setObjectName(QStringLiteral("btnProcess"));
  btnProcess->setGeometry(494, 7, 86, 26);
  btnApply = new QPushButton(QStringLiteral("Apply"), this);
  btnApply->setObjectName(QStringLiteral("btnApply"));
  btnApply->setGeometry(586, 7, 86, 26);
  btnApply->setEnabled(false);
  btnApply->setAutoDefault(false);
  btnProcess->setAutoDefault(false);

  auto* gapLabel = new QLabel(QStringLiteral("Calculate GapOnTrack"), this);
  gapLabel->setGeometry(8, 44, 140, 20);
  const auto box = [this](const char* name, const char* caption, int x, int y, int w, bool checked) {
    auto* check = new QCheckBox(QString::fromLatin1(caption), this);
    check->setObjectName(QString::fromLatin1(name));
    check->setGeometry(x, y, w, 20);
    check->setChecked(checked);
    return check;
  };
  cbxCrossings = box("cbxCrossings", "Crossings", 150, 44, 90, false);
  cbxSections = box("cbxSections", "Sections", 244, 44, 90, false);
  cbxPitStops = box("cbxPitStops", "Pit Stops", 338, 44, 90, true);
  auto* calcLabel = new QLabel(QStringLiteral("Calculate"), this);
  calcLabel->setGeometry(8, 68, 140, 20);
  cbxLaps = box("cbxLaps", "Laps/PQRank", 150, 68, 110, true);
  cbxRaceRank = box("cbxRaceRank", "Race Rank", 264, 68, 100, false);
  labSessionCode = new QLabel(QStringLiteral("Session Code"), this);
  labSessionCode->setObjectName(QStringLiteral("labSessionCode"));
  labSessionCode->setGeometry(494, 44, 178, 20);

  mmoOutput = new QPlainTextEdit(this);
  mmoOutput->setObjectName(QStringLiteral("mmoOutput"));
  mmoOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmoOutput->setReadOnly(true);
  mmoOutput->setGeometry(8, 96, 664, 375 - 96 - 15);

  // The boxes are read by Apply while its passes run.
  CsvImportOptions& o = importer_.Options;
  // The box's starting state overwrites the option at once, so opening the dialog resets the
  // importer's options to the defaults set above. Later toggles write straight to the option
  // through the captured reference.
  const auto bind = [this](QCheckBox* check, bool& option) {
    option = check->isChecked();
    connect(check, &QCheckBox::toggled, this, [&option](bool on) { option = on; });
  };
  bind(cbxCrossings, o.Crossings);
  bind(cbxSections, o.Sections);
  bind(cbxPitStops, o.PitStops);
  bind(cbxLaps, o.Laps);
  bind(cbxRaceRank, o.RaceRank);

  CsvImportHost& host = importer_.Host;
  host.Caption = [this](const QString& text) { setWindowTitle(text); };
  host.Output = [this](const QString& line) { mmoOutput->appendPlainText(line); };
  host.ShowMessage = [this](const QString& text) { ui_.ShowMessage(text); };
  // Cancelling the question returns the current type, and whatever was typed is dropped.
  host.AskSessionType = [this](const QString& current) {
    QString value = current;
    if (!ui_.InputBox(QStringLiteral("Session Type"),
                      QStringLiteral("Please enter Session Type. P=Practice, T=Test, Q=Qualifying, R=Race"), value))
      return current;
    return value;
  };
  // User input is handled in the middle of an import when the importer calls this. That is why
  // ProcessFile and ApplyImport disable both buttons before they start.
  host.ProcessMessages = [] { QCoreApplication::processEvents(); };
  connect(btnProcess, &QPushButton::clicked, this, [this] { ProcessUnicode(); });
  connect(btnApply, &QPushButton::clicked, this, [this] { ApplyImport(); });
}

// The import outlives the window: what it tells and asks goes nowhere once the window is gone.
TfrmCSVImporter::~TfrmCSVImporter() { importer_.Host = {}; }

// The first-time set-up runs once, so hiding and showing the dialog again keeps the output text.
void TfrmCSVImporter::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) FormShow();
}

void TfrmCSVImporter::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}

// The help text is built only at the first show, so TimingWebsite has to be set before that.
void TfrmCSVImporter::FormShow() {
  shown_ = true;
  setWindowTitle(QStringLiteral("Import CSV files"));
  mmoOutput->clear();
  for (const QString& line : CsvImporterHelpLines(TimingWebsite)) mmoOutput->appendPlainText(line);
  btnProcess->setEnabled(true);
}

// Keeps the left margin on both sides and 15 pixels below. At 680 by 375, with the box at 8 and
// 96, it becomes 664 wide and 264 high.
void TfrmCSVImporter::FormResize() {
  if (!mmoOutput) return;
  mmoOutput->setGeometry(mmoOutput->x(), mmoOutput->y(), width() - 2 * mmoOutput->x(),
                         std::max(0, height() - mmoOutput->y() - 15));
}

void TfrmCSVImporter::ProcessUnicode() {
  FileChoice choice;
  choice.mode = FileChoice::Mode::Open;
  choice.title = QStringLiteral("Load CSV file");
  choice.filter = QStringLiteral("CSV File|*.csv|All Files|*.*");
  choice.proposedName = CurrentSettings().PlaybackFolder;
  const QString file = ui_.ChooseFile(choice);
  if (file.isEmpty()) {
    btnProcess->setEnabled(true);
    return;
  }
  ProcessFile(file);
}

// An exception is shown to the user and leaves the result false, so the lines after it still run
// and bring the buttons and boxes up to date.
bool TfrmCSVImporter::ProcessFile(const QString& fileName) {
  btnProcess->setEnabled(false);
  btnApply->setEnabled(false);
  edtFilename->setText(fileName);
  bool ok = false;
  try {
    ok = importer_.ProcessUnicode(fileName);
  } catch (const std::exception& error) {
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
  btnProcess->setEnabled(true);
  labSessionCode->setText(session_.LiveSessionInfo.SessionCode);
  // The boxes are set again from the importer's options, so a change made to them during
  // processing becomes visible.
  ShowOptions();
  // Apply needs the laps a completed Process File has put into the model.
  btnApply->setEnabled(ok && importer_.RowsImported > 0);
  return ok;
}

// Apply stays disabled afterwards, also when an exception ended the run; only ProcessFile enables
// it again.
void TfrmCSVImporter::ApplyImport() {
  btnProcess->setEnabled(false);
  btnApply->setEnabled(false);
  try {
    importer_.ApplyImport();
  } catch (const std::exception& error) {
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
  btnProcess->setEnabled(true);
}

// Setting a box that changes also fires its toggled handler, which writes the same value back to
// the same option, so nothing else moves.
void TfrmCSVImporter::ShowOptions() {
  const CsvImportOptions& o = importer_.Options;
  cbxRaceRank->setChecked(o.RaceRank);
  cbxCrossings->setChecked(o.Crossings);
  cbxSections->setChecked(o.Sections);
  cbxPitStops->setChecked(o.PitStops);
  cbxLaps->setChecked(o.Laps);
}
