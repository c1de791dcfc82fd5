/*
 * Shows a lap chart and lets the user choose its cars through a popup menu, a question or the
 * class filter. Menu actions call the public methods, which change Graph and then ask the widget
 * to repaint. The check item for other classes is bound to options_, and its value is copied into
 * Graph before cars are added. Errors while adding cars are shown to the user, whereas those of a
 * refresh go to the log. The menu has to exist before the options are bound to it, which fixes the
 * order in the constructor.
 */
#include "graphs/TfrmLapChartGraph.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QSaveFile>
#include <QVBoxLayout>

#include "graphs/ChartEditor.h"
#include "graphs/ChartWidget.h"
#include "graphs/chart/ChartView.h"
#include "model/ModelSettings.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "widgets/ClassMenus.h"
#include "widgets/GridPrinting.h"
#include "widgets/WindowUi.h"

namespace {

// Pairs a menu item's object name with the option it controls. A name here must match the one
// given in BuildMenu, or it ends up in the unbound list.
const CheckItemBinder<LapChartGraphOptions>::Table kOptionItems = {
    {"mnuExcludeOtherClasses", &LapChartGraphOptions::ExcludeOtherClasses}};

}  // namespace

TfrmLapChartGraph::TfrmLapChartGraph(WindowContext& context)
    : ToolWindow(QStringLiteral("frmLapChartGraph"), context.MainWindow), Graph(context.Session), context_(context) {
  SetWindowSession(context.Session);
  // The name must be set before BuildMenu, which passes objectName() on to the class menus.
  setObjectName(QStringLiteral("frmLapChartGraph"));
  setWindowTitle(QStringLiteral("Graph"));
  chart_ = new ChartWidget(Graph.Chart, this);
  chart_->setObjectName(QStringLiteral("DBChart"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(chart_);
  resize(800, 500);
  chart_->OnClickLegend = [this](int32_t, bool, bool, bool) { EditChart(); };
  chart_->OnDoubleClick = [this] { EditChart(); };
  // Both indices are checked before use, because a click may come without a matching series or
  // point. The tooltip reads like "12 (5,3)" for a series titled "12" with x 5 and y 3.
  chart_->OnClickSeries = [this](int32_t series, int32_t point, bool) {
    if (series < 0 || size_t(series) >= Graph.Chart.Series.size()) return;
    const chart::ChartSeries& s = Graph.Chart.Series[size_t(series)];
    if (point < 0 || size_t(point) >= s.Points.size()) return;
    const chart::ChartPoint& p = s.Points[size_t(point)];
    chart_->setToolTip(s.Title + QStringLiteral(" (") + QString::number(p.X) + QLatin1Char(',') + QString::number(p.Y) +
                       QLatin1Char(')'));
  };
  BuildMenu();
  // Binding looks for the items in ppmMenu_, so it has to follow BuildMenu. Names not found there
  // are logged and the window still opens.
  unbound_ = binder_.Bind(options_, kOptionItems, &ppmMenu_);
  for (const QString& name : unbound_)
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Lap chart graph: no check item ") + name);
  SetSaveOnHide(true);
}

TfrmLapChartGraph::~TfrmLapChartGraph() = default;

// Creates a menu action and records it under its name for Item(). The shortcut is limited to this
// window and its children, so other windows can use the same keys.
QAction* TfrmLapChartGraph::AddItem(const QString& caption, const QString& name, const QString& shortcut) {
  QAction* action = ppmMenu_.addAction(caption);
  action->setObjectName(name);
  if (!shortcut.isEmpty()) {
    action->setShortcut(QKeySequence(shortcut));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  items_[name] = action;
  return action;
}

// Returns null for an unknown name. The Classes submenu is not found here either, since it is
// created without AddItem.
QAction* TfrmLapChartGraph::Item(const QString& name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

void TfrmLapChartGraph::BuildMenu() {
  ppmMenu_.setObjectName(QStringLiteral("ppmMenu"));
  connect(AddItem(QStringLiteral("Chart Editor"), QStringLiteral("mnuChartEditor")), &QAction::triggered, this,
          [this] { EditChart(); });
  connect(AddItem(QStringLiteral("Add Car"), QStringLiteral("mnuAddCar")), &QAction::triggered, this,
          [this] { AddCar(); });
  connect(AddItem(QStringLiteral("Add All Cars"), QStringLiteral("mnuAddAllCars")), &QAction::triggered, this,
          [this] { AddAllCars(); });
  connect(AddItem(QStringLiteral("Clear All"), QStringLiteral("mnuClearAll")), &QAction::triggered, this,
          [this] { ClearAllCars(); });
  QAction* exclude = AddItem(QStringLiteral("Exclude Other Classes"), QStringLiteral("mnuExcludeOtherClasses"));
  exclude->setCheckable(true);
  // triggered comes from a user's click and not from setChecked, so restoring a saved check mark
  // does not add cars. Qt changes the mark before it sends this signal.
  connect(exclude, &QAction::triggered, this, [this] { AddAllCars(); });
  classesMenu_ = ppmMenu_.addMenu(QStringLiteral("Classes"));
  classesMenu_->setObjectName(QStringLiteral("mnuClasses"));
  classesMenu_->menuAction()->setObjectName(QStringLiteral("mnuClasses"));
  classMenus_ = new ClassMenus(*classesMenu_, nullptr, objectName(), context_.Session);
  classMenus_->AllItem()->setText(QStringLiteral("All Classes"));
  classMenus_->OnToggled = [this] { AddAllCars(); };
  connect(AddItem(QStringLiteral("Refresh"), QStringLiteral("mnuRefresh")), &QAction::triggered, this,
          [this] { RefreshChart(); });
  connect(AddItem(QStringLiteral("Print"), QStringLiteral("mnuPrint")), &QAction::triggered, this, [this] { Print(); });
  // Chart templates are kept by the graph analysis windows; these two stay without an action here.
  AddItem(QStringLiteral("Save Settings"), QStringLiteral("mnuSaveSettings"));
  AddItem(QStringLiteral("Load Settings"), QStringLiteral("mnuLoadSettings"));
  connect(AddItem(QStringLiteral("Copy Image To Clipboard"), QStringLiteral("mnuCopyImage"),
                  QStringLiteral("Ctrl+Shift+C")),
          &QAction::triggered, this, [this] { CopyImageToClipboard(); });
  connect(AddItem(QStringLiteral("Copy To Clipboard"), QStringLiteral("mnuCopyToClipboard"), QStringLiteral("Ctrl+C")),
          &QAction::triggered, this, [this] { CopyToClipboard(); });
  // The actions are also added to the window itself, since their shortcuts must work while the
  // popup menu is closed.
  addActions(ppmMenu_.actions());
}

// The class list is renewed just before the menu opens, so that it matches the session at that
// moment.
void TfrmLapChartGraph::contextMenuEvent(QContextMenuEvent* event) {
  RebuildClassMenu();
  ppmMenu_.popup(event->globalPos());
}

// The "All Classes" item is made visible again after each rebuild, whatever state the rebuild gave
// it.
void TfrmLapChartGraph::RebuildClassMenu() {
  classMenus_->Rebuild();
  classMenus_->AllItem()->setVisible(true);
}

// Adds one car with the current class option. An exception becomes a message here and does not
// reach AddCar's loop, so the cars after a failing one are still tried.
void TfrmLapChartGraph::AddToLapChart(const QString& regNr) {
  Graph.ExcludeOtherClasses = options_.ExcludeOtherClasses;
  try {
    Graph.AddToLapChart(regNr);
  } catch (const std::exception& error) {
    context_.Ui.ShowMessage(QString::fromUtf8(error.what()));
  }
  chart_->update();
}

void TfrmLapChartGraph::AddCar() {
  QString answer;
  if (!context_.Ui.InputBox(QStringLiteral("Car to add to Lap Chart"), QStringLiteral("Car to Add to Lap Chart"),
                            answer))
    return;
  // One answer may name several cars; CarsOfAnswer splits it. A cancelled question has already
  // returned above.
  for (const QString& car : chart::LapChartGraph::CarsOfAnswer(answer)) AddToLapChart(car);
}

// The class menu is rebuilt before its checks are read, so the filter passed to Graph covers the
// current classes.
void TfrmLapChartGraph::AddAllCars() {
  Graph.ExcludeOtherClasses = options_.ExcludeOtherClasses;
  RebuildClassMenu();
  try {
    Graph.AddAllCars(classMenus_->Checks());
  } catch (const std::exception& error) {
    context_.Ui.ShowMessage(QString::fromUtf8(error.what()));
  }
  chart_->update();
}

void TfrmLapChartGraph::ClearAllCars() {
  Graph.ClearAllCars();
  chart_->update();
}

// Does nothing while the window is not showing in its dock; FormShow catches up when it appears.
void TfrmLapChartGraph::RefreshChart() {
  if (!ShowingInItsDock()) return;
  try {
    Graph.RefreshChart();
  } catch (const std::exception& error) {
    // A refresh that fails leaves the lines as they were; the next lap tries again.
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Lap chart graph: ") + QString::fromUtf8(error.what()));
  }
  chart_->update();
}

void TfrmLapChartGraph::CopyToClipboard() {
  const QString text = Graph.ClipboardText(context_.Session.DisplaySessionInfo.TimeDigits);
  // With no text to copy, the clipboard keeps what it held.
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TfrmLapChartGraph::CopyImageToClipboard() { QApplication::clipboard()->setImage(chart_->Picture()); }

// The editor changes Graph.Chart directly and blocks until it is closed.
void TfrmLapChartGraph::EditChart() {
  ChartEditor editor(Graph.Chart, context_.Ui, this);
  editor.setWindowTitle(QStringLiteral("Lap Chart Editor"));
  editor.exec();
  // A series deleted in the editor takes its car with it at the next refresh.
  chart_->update();
}

// Without an opener, or when it returns null, nothing is printed. End() must follow the drawing,
// as it finishes the job.
void TfrmLapChartGraph::Print() {
  std::unique_ptr<PrintJob> job = context_.OpenPrintJob ? context_.OpenPrintJob() : nullptr;
  if (!job) return;
  PrintTo(*job);
  job->End();
}

// Loading the menu's check items comes first; the option bound to them is then copied, so Graph
// agrees with the menu before the next refresh.
void TfrmLapChartGraph::LoadSettings(IniFile& ini) {
  LoadCommonKeys(ini, nullptr, &ppmMenu_);
  Graph.ExcludeOtherClasses = options_.ExcludeOtherClasses;
}

void TfrmLapChartGraph::SaveSettings(IniFile& ini) { SaveCommonKeys(ini, nullptr, &ppmMenu_, false); }

void TfrmLapChartGraph::FormShow() { RefreshChart(); }

// The target is replaced on commit, so an earlier failure leaves an existing file unchanged.
// Opening, a short write and the commit all lead to the same exception.
bool TfrmLapChartGraph::SaveCsvTo(const QString& fileName) {
  QSaveFile file(fileName);
  const QByteArray csv = Graph.CsvText().toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !CommitSaveFile(file))
    throw EInOutError(QStringLiteral("Cannot write ") + fileName + QStringLiteral(": ") + file.errorString());
  return true;
}

bool TfrmLapChartGraph::PrintTo(PrintJob& job) {
  job.SetTitle(Graph.Chart.Title);
  // Margins of 15 % left and right and 22 % top and bottom.
  const double w = job.PageWidth(), h = job.PageHeight();
  // The chart gets the middle 70 % by 56 % of the page. On a page of 1000 by 800 without offsets
  // it starts at (150, 176) and measures 700 by 448.
  const QRectF page(job.OffsetX() + w * 0.15, job.OffsetY() + h * 0.22, w * 0.70, h * 0.56);
  chart::PaintChart(job.Painter(), Graph.Chart, page, chart::DefaultChartFonts());
  return true;
}
