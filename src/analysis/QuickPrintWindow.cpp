/*
 * Prints a chosen set of analysis grids and track maps in one run and tells how many came out.
 * PrintReports drives it: a Run on its stack carries the open job and the next free vertical
 * position from report to report, OpenDocument starts a page with its header line, and Footer or
 * CloseDocument ends the job. Documents come from openDocument_, which by default prints on
 * printer_ and which PrintTo swaps for one that continues on the caller's job. Cancel sets a flag
 * that the run checks before each report.
 */
#include "analysis/QuickPrintWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include "analysis/AnalysisTables.h"
#include "analysis/AnalysisWindow.h"
#include "analysis/TF3.h"
#include "model/Session.h"
#include "platform/IniFile.h"
#include "widgets/GridPrinting.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"

namespace {
// The settings section that holds the check states, one key per box, named after the box's object
// name.
const QString kSection = QStringLiteral("QuickPrint");
}  // namespace

// What one run passes from report to report. y is the next free vertical position on the page and
// h the height of the header line; open tells whether job may be used. A fontSize of 0 stands for
// the Auto choice.
struct QuickPrintWindow::Run {
  std::unique_ptr<PrintJob> job;
  int copies = 1;
  int fontSize = 0;
  int y = 1;
  int h = 0;
  bool open = false;
  // Dereferences without a check, so call it only while a document is open; ending a document
  // resets the pointer.
  PrintJob& Job() { return *job; }
};

QuickPrintWindow::QuickPrintWindow(WindowContext& context)
    : ToolWindow(QStringLiteral("TfrmQuickPrint"), context.MainWindow), context_(context) {
  SetWindowSession(context.Session);
  setObjectName(QStringLiteral("frmQuickPrint"));
  setWindowTitle(QStringLiteral("QuickPrint"));
  SetDockable(false);
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Select Reports/Maps to print:"), this), 0, 0, 1, 3);
  // The names serve twice: Box finds a box by them and the settings use them as keys. Renaming one
  // loses its saved state and breaks the lookups in PrintReports.
  const std::pair<const char*, const char*> boxes[] = {
      {"cbxPrintF4", "Best Lap Times [F4]"},      {"cbxPrintF1", "Best Split Times [F1]"},
      {"cbxPrintF2", "Best Speed Traps [F2]"},    {"cbxPrintF3", "All Lap Times Per Driver [F3]"},
      {"cbxPrintSF4", "Best Lap Map [Shift+F4]"}, {"cbxPrintSF1", "Best Split Map [Shift+F1]"},
      {"cbxPrintGroup", "Group Reports"},         {"cbxPrintMaps", "Group Maps"}};
  int row = 1;
  for (const auto& [name, caption] : boxes) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), this);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(true);
    boxes_[box->objectName()] = box;
    layout->addWidget(box, row++, 0, 1, 3);
  }
  layout->addWidget(new QLabel(QStringLiteral("Font Size"), this), row, 0);
  fontSize_ = new QComboBox(this);
  fontSize_->setObjectName(QStringLiteral("cbxFontSize"));
  fontSize_->setEditable(true);
  fontSize_->addItem(QStringLiteral("Auto"));
  // Auto sits at index 0, and PrintReports relies on that: an index below 1 means no fixed size.
  for (int s = 5; s <= 20; ++s) fontSize_->addItem(QString::number(s));
  layout->addWidget(fontSize_, row++, 1);
  copies_ = new QComboBox(this);
  copies_->setObjectName(QStringLiteral("cbxCopies"));
  copies_->setEditable(true);
  for (int c = 1; c <= 10; ++c) copies_->addItem(QString::number(c));
  layout->addWidget(copies_, row, 0);
  layout->addWidget(new QLabel(QStringLiteral("copies"), this), row++, 1);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  auto* setup = new QPushButton(QStringLiteral("&Setup"), this);
  setup->setObjectName(QStringLiteral("btnSetup"));
  auto* print = new QPushButton(QStringLiteral("Print"), this);
  print->setObjectName(QStringLiteral("btnPrint"));
  print->setDefault(true);
  layout->addWidget(cancel, row, 0);
  layout->addWidget(setup, row, 1);
  layout->addWidget(print, row, 2);
  connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(setup, &QPushButton::clicked, this, [this] { SetupPrinter(); });
  connect(print, &QPushButton::clicked, this, [this] { PrintReports(); });
  SetSaveOnHide(true);
  // Copies and name are set before the job is made, because QPrinter does not take most such
  // changes once printing on it has started.
  openDocument_ = [this](int copies) -> std::unique_ptr<PrintJob> {
    printer_.setCopyCount(copies);
    printer_.setDocName(QStringLiteral("QuickPrint"));
    // A file printer writes each document to a file of its own: name, name_2, name_3 ...
    if (!printer_.outputFileName().isEmpty()) {
      // Numbering builds on the name remembered from the first document, so suffixes do not pile
      // up within a run: after batch.pdf come batch_2.pdf and batch_3.pdf, not batch_2_3.pdf.
      if (documents_ == 0) baseFile_ = printer_.outputFileName();
      if (documents_ > 0) {
        const QFileInfo info(baseFile_);
        printer_.setOutputFileName(info.path() + u'/' + info.completeBaseName() + u'_' +
                                   QString::number(documents_ + 1) + u'.' + info.suffix());
      }
    }
    ++documents_;
    return std::make_unique<PrinterJob>(printer_);
  };
}

// Gives null for a name that is not in the list, so callers that use the result straight away must
// pass one of the constructor's names.
QCheckBox* QuickPrintWindow::Box(const QString& name) const {
  const auto it = boxes_.find(name);
  return it == boxes_.end() ? nullptr : it->second;
}

// During a run the flag keeps later reports from starting. The abort acts on printer_ alone, so a
// run that prints through another opener stops just at its next check. With no run going the
// window is merely hidden.
void QuickPrintWindow::Cancel() {
  if (printing_) {
    cancelled_ = true;
    printer_.abort();
  }
  hide();
}

void QuickPrintWindow::SetupPrinter() { context_.Ui.ChoosePrinter(printer_); }

// The previous document must have ended, since the new job replaces the old pointer. Header runs
// before y is set because it measures h: with an offset of 100 and a line of 60, content starts at
// 160.
bool QuickPrintWindow::OpenDocument(Run& run) {
  run.job = openDocument_ ? openDocument_(run.copies) : nullptr;
  if (!run.job) return false;
  run.open = true;
  Header(run);
  run.y = GetPrinterOffsetY(run.Job()) + run.h;
  return true;
}

namespace {
// The header and footer line: white brush and pen, a black 10-point font; its height.
int PageLine(PrintJob& job, int top) {
  QPainter& p = job.Painter();
  p.setBrush(Qt::white);
  p.setPen(Qt::black);
  QFont font = p.font();
  font.setPointSize(10);
  p.setFont(font);
  const int h = p.fontMetrics().height();
  // A negative top asks for the bottom line. On a page 6600 high, with an offset of 100 and a line
  // height of 60, it starts at 6440.
  if (top < 0) top = job.PageHeight() - GetPrinterOffsetY(job) - h;
  // drawText takes the baseline, so the ascent is added to make top the upper edge of the text.
  p.drawText(MarginPixels(job, CurrentSettings().PrintMarginLeft), top + p.fontMetrics().ascent(),
             ToolWindow::PrintHeader());
  return h;
}
}  // namespace

void QuickPrintWindow::Header(Run& run) { run.h = PageLine(run.Job(), GetPrinterOffsetY(run.Job())); }

// The line has to be drawn before End finishes the job. Afterwards run.job is null until the next
// OpenDocument.
void QuickPrintWindow::Footer(Run& run) {
  PageLine(run.Job(), -1);
  run.Job().End();
  run.job.reset();
  run.open = false;
}

// Does nothing when no document is open, so the run can call it after any group of reports. A
// footer is drawn when the content stopped above the bottom margin: on a page of 6600 with an
// offset of 100, a y of 5000 gets one and a y of 6600 does not.
void QuickPrintWindow::CloseDocument(Run& run) {
  if (!run.open) return;
  if (run.Job().PageHeight() - GetPrinterOffsetY(run.Job()) > run.y) {
    Footer(run);
    return;
  }
  run.Job().End();
  run.job.reset();
  run.open = false;
}

namespace {

// The results grid of an analysis window of this library (the lap times' or a table's).
StringGrid* ResultsGridOf(ToolWindow* window) {
  // TF3 is tested apart because it holds its grid as a member instead of behind AnalysisWindow. A
  // null window or one of another type gives null, and PrintGrid then returns 0.
  if (auto* lapTimes = dynamic_cast<TF3*>(window)) return lapTimes->sgdResults;
  if (auto* analysis = dynamic_cast<AnalysisWindow*>(window)) return &analysis->Grid();
  return nullptr;
}

}  // namespace

// Returns 1 when the grid was printed, 0 when the window has no grid and -1 when no document could
// be opened; callers count the positive result. An open document is continued at run.y, otherwise
// one is started here.
int QuickPrintWindow::PrintGrid(Run& run, ToolWindow* window, bool) {
  StringGrid* grid = ResultsGridOf(window);
  if (!grid) return 0;
  const bool wasVisible = window->isVisible();
  window->show();
  window->raise();
  // The window shows what is current: it refreshes right before it prints.
  window->FormShow();
  if (!run.open && !OpenDocument(run)) {
    window->setVisible(wasVisible);
    return -1;
  }
  run.y = PrintStringGrid(run.Job(), *grid,
                          PrintTitle(window->windowTitle(), context_.Session.LiveSessionInfo.EventName,
                                     context_.Session.LiveSessionInfo.TrackName, QDateTime::currentDateTime()),
                          run.y, run.fontSize);
  // A window shown just for the print is hidden again, while one that was already open stays open.
  window->setVisible(wasVisible);
  return 1;
}

// Prefers the map that exists already and creates it otherwise. Without a map service the result
// is empty, and PrintReports skips a map whose Window or Map is null.
AnalysisMap QuickPrintWindow::MapWindow(const QString& name) {
  AnalysisMapService* maps = context_.Windows.Find<AnalysisMapService>();
  if (!maps) return {};
  if (const AnalysisMap made = maps->Made(name); made.Window) return made;
  return maps->CreateAnalysisMap(name);
}

int QuickPrintWindow::ComposeMap(Run& run, TrackMapPeer& map, int left, int top, int width, int height) {
  // The map's own print page: its comparison and event lines, drawn at the printer's resolution.
  return map.ComposeMapPrintPage(run.Job(), left, top, width, height);
}

int QuickPrintWindow::PrintReports() {
  Run run;
  bool ok = false;
  run.copies = copies_->currentText().trimmed().toInt(&ok);
  // The box is editable, so text such as abc or 0 can arrive; it ends the run before printing_ is
  // set or a document is opened.
  if (!ok || run.copies < 1) {
    context_.Ui.ShowMessage(QStringLiteral("Printer is not printing"));
    return 0;
  }
  // A listed size is found at index 1 or later: 12 sits at index 8 and gives 12. Auto at index 0
  // and typed text missing from the list, such as 25 at index -1, both give 0.
  const int index = fontSize_->findText(fontSize_->currentText());
  run.fontSize = index < 1 ? 0 : fontSize_->currentText().toInt();
  printing_ = true;
  cancelled_ = false;
  documents_ = 0;
  int count = 0;
  const bool group = Box(QStringLiteral("cbxPrintGroup"))->isChecked();
  auto checked = [this](const char* name) { return Box(QString::fromLatin1(name))->isChecked(); };
  // Each analysis is found by its type, made here when nothing showed it yet.
  WindowRegistry& windows = context_.Windows;
  // Both windows are found or made while this list is built, before the boxes are looked at. With
  // grouping the grids share a document; without it Footer ends one after each.
  for (const auto& [box, window] :
       {std::pair<const char*, ToolWindow*>{"cbxPrintF4", windows.FindOrMake<BestLapWindow>()},
        std::pair<const char*, ToolWindow*>{"cbxPrintF1", windows.FindOrMake<SplitAnalysisWindow>()}}) {
    if (!checked(box) || cancelled_) continue;
    if (PrintGrid(run, window, true) > 0) ++count;
    if (!group && run.open) Footer(run);
  }
  if (checked("cbxPrintF2") && !cancelled_) {
    // Remembers where the grid will begin, because PrintGrid moves run.y past it. The -1 means
    // that PrintGrid opens the document itself and the grid starts right below the header.
    const int y0Before = run.open ? run.y : -1;
    if (PrintGrid(run, windows.FindOrMake<TrapSpeedWindow>(), true) > 0) {
      ++count;
      int y0 = y0Before < 0 ? GetPrinterOffsetY(run.Job()) + run.h : y0Before;
      TrackMapPeer* map = context_.Windows.Find<TrackMapPeer>();
      if (group && run.open && map) {
        PrintJob& job = run.Job();
        StringGrid* grid = ResultsGridOf(windows.FindOrMake<TrapSpeedWindow>());
        int gridWidth = 0;
        for (int c = 0; grid && c < grid->ColCount(); ++c) gridWidth += grid->ColWidths(c);
        // Column widths are in screen pixels, the page in printer dots. At 600 dpi against a 96
        // dpi screen the scale is 6.25, so a grid 400 wide takes 2500 on the page.
        const double scale = double(GetPrinterDPI(job)) / std::max(1, logicalDpiX());
        const int left = MarginPixels(job, CurrentSettings().PrintMarginLeft);
        const int avail = job.PageWidth() - left - MarginPixels(job, CurrentSettings().PrintMarginRight);
        int mx = left + std::min(avail, int(gridWidth * scale)) + job.Painter().fontMetrics().horizontalAdvance(u'X');
        // With less than a fifth of the page left beside the grid, the map moves to a new
        // document. Setting run.y to the page height there lets the map reach down to the bottom.
        if (job.PageWidth() - mx < 0.2 * job.PageWidth()) {
          Footer(run);
          OpenDocument(run);
          mx = GetPrinterOffsetX(run.Job());
          run.y = GetPrinterOffsetY(run.Job()) + run.h;
          y0 = run.y;
          run.y = run.Job().PageHeight();
        } else if (y0 > run.y) {
          // A start below the current position means that the grid ran on to a new page, so the
          // map begins at the top of that page.
          y0 = GetPrinterOffsetY(job);
        }
        y0 += run.h;
        ComposeMap(run, *map, mx, y0, run.Job().PageWidth() - mx, run.y - y0);
      }
    }
    if (!group && run.open) Footer(run);
  }
  // The lap times get a document of their own even when grouping is on, so the shared one is
  // closed first.
  CloseDocument(run);
  if (checked("cbxPrintF3") && !cancelled_) {
    if (OpenDocument(run)) {
      run.y = run.h + GetPrinterOffsetY(run.Job());
      if (PrintGrid(run, windows.FindOrMake<TF3>(), false) > 0) ++count;
      CloseDocument(run);
    }
  }
  const bool groupMaps = Box(QStringLiteral("cbxPrintMaps"))->isChecked();
  for (const auto& [box, name] : {std::pair{"cbxPrintSF4", "BestLap"}, std::pair{"cbxPrintSF1", "BestSplits"}}) {
    if (!checked(box) || cancelled_) continue;
    const AnalysisMap map = MapWindow(QString::fromLatin1(name));
    if (!map.Window || !map.Map) continue;
    const bool wasVisible = map.Window->isVisible();
    map.Window->show();
    bool printed = false;
    if (groupMaps) {
      if (!run.open && !OpenDocument(run)) {
        map.Window->setVisible(wasVisible);
        break;
      }
      // Limits a grouped map to about half a page: with a page of 6600, an offset of 100 and lines
      // of 60 it is 3300 - 100 - 180 = 3020.
      const int mh = run.Job().PageHeight() / 2 - GetPrinterOffsetY(run.Job()) - 3 * run.h;
      const int below = ComposeMap(run, *map.Map, 0, run.y, 0, mh);
      printed = below >= 0;
      // A negative result counts as not printed and leaves y where it was.
      if (printed) run.y = below;
      // Keeps the lower half for the splits map: after a best-lap map that ends at 2900 on a page
      // of 6600, y moves on to 3300.
      if (QString::fromLatin1(name) == u"BestLap") run.y = std::max(run.y, run.Job().PageHeight() / 2);
    } else if (std::unique_ptr<PrintJob> own = openDocument_ ? openDocument_(run.copies) : nullptr) {
      // A document of the map's own, as its Print item makes it, without asking for a printer.
      printed = map.Map->PrintMapPage(*own);
      own->End();
    }
    map.Window->setVisible(wasVisible);
    if (printed) ++count;
  }
  CloseDocument(run);
  printing_ = false;
  context_.Ui.ShowMessage(QString::number(count) + QStringLiteral(" Reports Printed."));
  hide();
  return count;
}

// Runs the same batch through a temporary opener. That opener holds job by reference, so the saved
// one is put back before returning. The number of copies is not used here.
bool QuickPrintWindow::PrintTo(PrintJob& job) {
  DocumentOpener saved = openDocument_;
  openDocument_ = [&job, this](int) -> std::unique_ptr<PrintJob> {
    // Every document of the run continues on the one job, on new pages.
    if (documents_++ > 0) job.NewPage();
    // PrintReports owns and ends whatever the opener returns, but this job belongs to the caller.
    // The wrapper passes drawing and measures through and swallows End, so the job stays usable
    // for the next document.
    struct Borrowed : PrintJob {
      explicit Borrowed(PrintJob& j) : inner(j) {}
      QPainter& Painter() override { return inner.Painter(); }
      int PageWidth() const override { return inner.PageWidth(); }
      int PageHeight() const override { return inner.PageHeight(); }
      int DpiX() const override { return inner.DpiX(); }
      int DpiY() const override { return inner.DpiY(); }
      int OffsetX() const override { return inner.OffsetX(); }
      int OffsetY() const override { return inner.OffsetY(); }
      void NewPage() override { inner.NewPage(); }
      void End() override {}
      PrintJob& inner;
    };
    return std::make_unique<Borrowed>(job);
  };
  PrintReports();
  openDocument_ = saved;
  return true;
}

void QuickPrintWindow::LoadSettings(IniFile& ini) {
  // A missing key leaves the box checked, the same default as in the constructor.
  for (auto& [name, box] : boxes_) box->setChecked(ini.ReadBool(kSection, name, true));
  LoadCommonKeys(ini, nullptr, nullptr);
}

void QuickPrintWindow::SaveSettings(IniFile& ini) {
  SaveCommonKeys(ini, nullptr, nullptr, false);
  for (auto& [name, box] : boxes_) ini.WriteBool(kSection, name, box->isChecked());
}

void RegisterQuickPrintWindow() {
  WindowFactories()[QStringLiteral("TfrmQuickPrint")] = [](WindowContext& context) {
    auto* window = new QuickPrintWindow(context);
    context.Windows.Register<QuickPrintWindow>(QStringLiteral("TfrmQuickPrint"), window);
    // Without a settings file the constructor's state stands, with each box checked.
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
  };
  // A dialog: made when "Quick Print" first shows it.
  MadeOnFirstUse<QuickPrintWindow>(QStringLiteral("TfrmQuickPrint"));
}
