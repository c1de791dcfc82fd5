#pragma once

// The batch print (TfrmQuickPrint, "QuickPrint"): the grids of the best-lap (F4), split (F1), trap
// speed (F2) and lap-times (F3) windows and the best-lap and best-splits maps in one run, grouped
// onto shared documents or each a document of its own, with a font size and a number of copies.

#include <QCheckBox>
#include <QComboBox>
#include <QPrinter>
#include <QPushButton>
#include <functional>
#include <memory>

#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class PrintJob;
class StringGrid;
struct WindowContext;

class QuickPrintWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit QuickPrintWindow(WindowContext& context);

  // Opens the next document of a run with that many copies; null: nothing is printed. The window's
  // own opener prints on its printer (a PDF printer writes each document to a file of its own).
  using DocumentOpener = std::function<std::unique_ptr<PrintJob>(int copies)>;
  void SetDocumentOpener(DocumentOpener opener) { openDocument_ = std::move(opener); }

  // The batch run; the number of reports printed ("n Reports Printed." is shown).
  int PrintReports();
  void Cancel();
  void SetupPrinter();

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  // --export-view: the whole batch onto one job, each document on new pages.
  bool PrintTo(PrintJob& job) override;

  QCheckBox* Box(const QString& name) const;
  QComboBox* FontSizeBox() const { return fontSize_; }
  QComboBox* CopiesBox() const { return copies_; }
  QPrinter& Printer() { return printer_; }

 private:
  struct Run;
  bool OpenDocument(Run& run);
  void Header(Run& run);
  void Footer(Run& run);
  void CloseDocument(Run& run);
  int PrintGrid(Run& run, ToolWindow* window, bool wait);
  AnalysisMap MapWindow(const QString& name);
  int ComposeMap(Run& run, TrackMapPeer& map, int left, int top, int width, int height);

  WindowContext& context_;
  std::map<QString, QCheckBox*> boxes_;
  QComboBox* fontSize_ = nullptr;
  QComboBox* copies_ = nullptr;
  QPrinter printer_;
  DocumentOpener openDocument_;
  bool printing_ = false;
  bool cancelled_ = false;
  int documents_ = 0;
  QString baseFile_;
};

void RegisterQuickPrintWindow();
