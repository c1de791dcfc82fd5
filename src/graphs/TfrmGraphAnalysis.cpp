/*
 * Turns mouse, key, menu, settings-dialog and timer input into calls on Graph and commands of the
 * window itself. Menu choices meet in ClickItem, which sends file, clipboard, print, colour and
 * window-style commands to WindowCommand and the rest to Graph. Graph asks back through its Ui
 * pointer when it needs a typed value or has a message. The option states sit in Graph.Menu, so
 * the popup menu and the dialog's port methods work on the same table. ClickItem and RefreshChart
 * both finish in Repaint, which renews the title, the bands and the widget.
 */
#include "graphs/TfrmGraphAnalysis.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QSaveFile>
#include <QVBoxLayout>
#include <algorithm>

#include "graphs/ChartEditor.h"
#include "graphs/ChartWidget.h"
#include "graphs/chart/ChartView.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "widgets/GridPrinting.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

// Names are compared without regard to case. With "frmGraphAnalysis" and "frmGraphAnalysis_2" in
// use the result is "frmGraphAnalysis_1": gaps are filled first. The loop ends because the list is
// finite.
QString NextGraphWindowName(const QStringList& namesInUse) {
  const QString base = QStringLiteral("frmGraphAnalysis");
  if (!namesInUse.contains(base, Qt::CaseInsensitive)) return base;
  for (int n = 1;; ++n) {
    const QString name = base + QLatin1Char('_') + QString::number(n);
    if (!namesInUse.contains(name, Qt::CaseInsensitive)) return name;
  }
}

// Wires the widget's callbacks to Graph first, then sets defaults, reads the stored settings and
// applies them. Graph.Ui is set early, so that Graph has someone to ask during the later steps.
TfrmGraphAnalysis::TfrmGraphAnalysis(WindowContext& context, int32_t slot, const QString& name)
    : ToolWindow(name, context.MainWindow), Graph(context.Session), context_(context), slot_(slot) {
  SetWindowSession(context.Session);
  setObjectName(name);
  setWindowTitle(Graph.Caption);
  setProperty("Tag", slot);
  Graph.Ui = this;
  chart_ = new ChartWidget(Graph.Chart, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(chart_);
  resize(800, 500);

  // The widget asks this while Graph is in the middle of a refresh, when the series are being
  // changed.
  chart_->Suspended = [this] { return Graph.Refreshing; };
  chart_->OnClick = [this] { Graph.PopupIsCarMenu = false; };
  chart_->OnDoubleClick = [this] { ClickItem(QStringLiteral("mnuChartEditor")); };
  // An empty tooltip removes the hint of an earlier click when hints are switched off.
  chart_->OnClickSeries = [this](int32_t series, int32_t point, bool shift) {
    Graph.HighlightSeries(series, point, shift);
    chart_->setToolTip(Graph.ShowHint ? Graph.Hint : QString());
    Repaint();
  };
  // Ctrl takes precedence over Shift and the right button and opens the editor. Otherwise
  // ClickLegend's result decides whether the tooltip and the picture are renewed.
  chart_->OnClickLegend = [this](int32_t row, bool shift, bool right, bool ctrl) {
    if (ctrl) {
      ClickItem(QStringLiteral("mnuChartEditor"));
      return;
    }
    if (Graph.ClickLegend(row, shift, right)) {
      chart_->setToolTip(Graph.ShowHint ? Graph.Hint : QString());
      Repaint();
    }
  };
  // The left axis goes to the scale limits and the bottom axis to its own click handler. A click
  // on another side just repaints.
  chart_->OnClickAxis = [this](chart::AxisSide axis) {
    if (axis == chart::AxisSide::Left)
      Graph.SetMinMax(chart::sender::None);
    else if (axis == chart::AxisSide::Bottom)
      Graph.BottomAxisClick();
    Repaint();
  };
  chart_->OnClickTitle = [this] {
    Graph.dbcLapTimesClickTitle();
    Repaint();
  };
  chart_->OnShiftWheel = [this](double fromTop, double length, int delta) {
    Graph.WheelZoom(fromTop, length, delta);
    Repaint();
  };

  // An option without a menu item is logged and does not stop the window from opening.
  for (const QString& name : Graph.Menu.UnboundOptions())
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Graph: no check item ") + name);
  // This sets the interval without starting the timer. Repaint starts it once Graph.TimerEnabled
  // is set.
  tmrUpdate_.setInterval(30000);
  // The exception is caught here because Qt does not support exceptions that leave a slot and pass
  // through its event loop.
  connect(&tmrUpdate_, &QTimer::timeout, this, [this] {
    try {
      RefreshChart(chart::sender::Timer);
    } catch (const std::exception&) {
      // The timer's pass tries again in 30 s.
      LogCaughtFault(QStringLiteral("the graph analysis timer's refresh"));
    }
  });

  // Items offered in a new window.
  for (const char* hidden : {"mnuWeatherChannels", "mnuTest", "mnuTelemetryChannels", "mnuTODFilter"})
    Graph.Menu.SetVisible(QLatin1String(hidden), false);
  // Set before the settings are read, so that this default cannot overwrite a value loaded below.
  Graph.Menu.Set(&GraphOptions::TowAnalysis, false);
  // Its section of the program settings, then the option handler without a sender.
  if (!context.SettingsFile.isEmpty()) {
    IniFile ini(context.SettingsFile);
    Graph.LoadSettings(ini, FormName(), context.DataFolder);
  }
  Graph.toggleChartMenuItem(chart::sender::None);
  // With a locked scale the axis ranges stay as they are after loading; otherwise the three axes
  // fit themselves to the data.
  if (!Graph.LockScale()) {
    Graph.Chart.Bottom.SetAutomatic();
    Graph.Chart.Left.SetAutomatic();
    Graph.Chart.Right.SetAutomatic();
  }
  // The title is set a second time because loading and the option handler may have changed the
  // caption.
  setWindowTitle(Graph.Caption);
}

TfrmGraphAnalysis::~TfrmGraphAnalysis() = default;

// A cancelled question returns the default, so the caller gets the same answer as when the user
// accepts the default unchanged.
QString TfrmGraphAnalysis::InputBox(const QString& caption, const QString& prompt, const QString& defaultValue) {
  QString value = defaultValue;
  if (!context_.Ui.InputBox(caption, prompt, value)) return defaultValue;
  return value;
}

void TfrmGraphAnalysis::ShowMessage(const QString& text) { context_.Ui.ShowMessage(text); }

// Brings what surrounds the series in line with Graph's current state, then schedules a paint. It
// does not recalculate the series; RefreshChart does that beforehand.
void TfrmGraphAnalysis::Repaint() {
  setWindowTitle(Graph.Caption);
  // start() on a running QTimer begins its interval again. Without the isActive test, repaints
  // less than 30 s apart would keep putting off the timed refresh.
  if (Graph.TimerEnabled && !tmrUpdate_.isActive()) tmrUpdate_.start();
  // The bands behind the series follow the bottom axis as it is shown.
  const chart::AxisRange bottom = chart::ShownRange(Graph.Chart, chart::AxisSide::Bottom);
  Graph.LapStatusColor(bottom.Min, bottom.Max);
  chart_->update();
}

// Graph also gets a flag that is true for a visible window or a non-empty sender. A refresh with a
// named sender, such as the timer's, therefore passes true even while the window is hidden.
void TfrmGraphAnalysis::RefreshChart(const QString& sender) {
  Graph.RefreshChart(sender, isVisible() || !sender.isEmpty());
  Repaint();
}

void TfrmGraphAnalysis::ClearAllCars() {
  Graph.ClearAllCars();
  Repaint();
}

void TfrmGraphAnalysis::AddCarToGraph(const QString& car) {
  // A rebuilding pass would drop the car at once: the cars drawn now become a custom list that
  // keeps it.
  Graph.Menu.Set(&GraphOptions::CustomCarList, true);
  Graph.AddCarToGraph(car);
  RefreshChart(chart::sender::None);
}

// The list must name each command that WindowCommand handles; a name left out goes to Graph
// instead. For listed commands the check mark is flipped here, before the command runs, because
// ApplyWindowStyle reads the new state from the menu options. A name without a menu item skips the
// flip.
void TfrmGraphAnalysis::ClickItem(const QString& name) {
  static const QStringList kWindowCommands = {
      QStringLiteral("mnuPrint"),        QStringLiteral("mnuCopyData"),     QStringLiteral("mnuCopyImage"),
      QStringLiteral("mnuSaveCSV"),      QStringLiteral("mnuStayOnTop"),    QStringLiteral("mnuHideBorders"),
      QStringLiteral("mnuSaveSettings"), QStringLiteral("mnuLoadSettings"), QStringLiteral("mnuBaseLapColor"),
      QStringLiteral("mnuChartEditor"),  QStringLiteral("mnuTest")};
  if (kWindowCommands.contains(name)) {
    if (const chart::ChartMenuItem* item = Graph.Menu.Find(name); item && item->AutoCheck)
      Graph.Menu.SetChecked(name, !item->Checked);
    WindowCommand(name);
  } else {
    Graph.ClickItem(name);
  }
  Repaint();
}

// Runs one command of the window, chosen by name; a name without a branch does nothing. A
// cancelled dialog returns early, and ClickItem still repaints afterwards.
void TfrmGraphAnalysis::WindowCommand(const QString& name) {
  if (name == QLatin1String("mnuCopyData")) {
    QApplication::clipboard()->setText(Graph.DataTableText());
  } else if (name == QLatin1String("mnuCopyImage")) {
    QApplication::clipboard()->setImage(chart_->Picture());
  } else if (name == QLatin1String("mnuSaveCSV")) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = QStringLiteral("Save CSV");
    choice.filter = QStringLiteral("CSV|*.csv|All Files|*.*");
    choice.defaultExtension = QStringLiteral(".csv");
    const QString file = context_.Ui.ChooseFile(choice);
    if (file.isEmpty()) return;
    // SaveCsvTo reports a failed write by throwing, and the user sees the reason as a message.
    try {
      SaveCsvTo(file);
    } catch (const Exception& error) {
      context_.Ui.ShowMessage(error.Message());
    }
  } else if (name == QLatin1String("mnuStayOnTop") || name == QLatin1String("mnuHideBorders")) {
    ApplyWindowStyle();
  } else if (name == QLatin1String("mnuPrint")) {
    // The print job may be missing in two ways: no opener is set, or the opener returns null.
    // Nothing is printed then, but the window style is still applied.
    std::unique_ptr<PrintJob> job = context_.OpenPrintJob ? context_.OpenPrintJob() : nullptr;
    if (job) {
      PrintTo(*job);
      job->End();
    }
    // Printing leaves the window style as "Stay On Top" says.
    ApplyWindowStyle();
  } else if (name == QLatin1String("mnuSaveSettings")) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = QStringLiteral("Save Settings");
    choice.filter = QStringLiteral("Chart Template|*.tee|All Files|*.*");
    choice.defaultExtension = QStringLiteral(".tee");
    const QString file = context_.Ui.ChooseFile(choice);
    if (!file.isEmpty()) Graph.SaveChartTemplate(file);
  } else if (name == QLatin1String("mnuLoadSettings")) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Open;
    choice.title = QStringLiteral("Load Settings");
    choice.filter = QStringLiteral("Chart Template|*.tee|All Files|*.*");
    choice.defaultExtension = QStringLiteral(".tee");
    const QString file = context_.Ui.ChooseFile(choice);
    if (file.isEmpty()) return;
    try {
      Graph.LoadChartTemplate(file);
      // Ranges that came with the template are dropped for the bottom and left axes, so the chart
      // fits the present data. A load that throws skips this and leaves the axes alone.
      Graph.Chart.Bottom.SetAutomatic();
      Graph.Chart.Left.SetAutomatic();
    } catch (const Exception& error) {
      context_.Ui.ShowMessage(error.Message());
    }
  } else if (name == QLatin1String("mnuTest")) {
    try {
      Graph.TestItem();
    } catch (const std::exception& error) {
      context_.Ui.ShowMessage(QString::fromUtf8(error.what()));
    }
  } else if (name == QLatin1String("mnuChartEditor")) {
    // The editor works directly on Graph.Chart and blocks until it is closed. The repaint in
    // ClickItem then shows the result.
    ChartEditor editor(Graph.Chart, context_.Ui, this);
    editor.exec();
  } else if (name == QLatin1String("mnuBaseLapColor")) {
    QColor colour = chart::ToQColor(Graph.BaseLapColor);
    if (!context_.Ui.ChooseColor(colour)) return;
    Graph.BaseLapColor = RGBColor(colour.red(), colour.green(), colour.blue());
    // The colour is written to the file at once, in a section of its own rather than under this
    // window's form name. Without a settings file it holds for the running program only.
    if (!context_.SettingsFile.isEmpty()) {
      IniFile ini(context_.SettingsFile);
      ini.WriteInteger(QStringLiteral("BaseLap"), QStringLiteral("Color"), Graph.BaseLapColor);
      ini.UpdateFile();
    }
    // Runs the option handler so that the new colour is taken up by the chart.
    Graph.toggleChartMenuItem(name);
  }
}

// Puts the two menu options into the window flags. A docked window is left alone, as these flags
// concern top-level windows.
void TfrmGraphAnalysis::ApplyWindowStyle() {
  const bool onTop = Graph.Menu.Options().StayOnTop;
  const bool noBorder = Graph.Menu.Options().HideBorders;
  if (Docked()) return;
  // Visibility must be read before the flags change: Qt hides a widget when its window flags are
  // set, so a shown window has to be shown again afterwards.
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  setWindowFlag(Qt::FramelessWindowHint, noBorder);
  if (shown) show();
}

// Copies one level of the menu table into menu and calls itself for submenus, with the submenu's
// name as the next parent. An invisible submenu is skipped before the recursion, so its children
// do not appear either.
void TfrmGraphAnalysis::BuildMenu(QMenu* menu, const QString& parent) {
  for (const chart::ChartMenuItem* item : Graph.Menu.Children(parent)) {
    if (!item->Visible) continue;
    if (item->Kind == chart::MenuKind::Separator) {
      menu->addSeparator();
      continue;
    }
    if (item->Kind == chart::MenuKind::Submenu) {
      QMenu* sub = menu->addMenu(item->Caption);
      sub->setObjectName(item->Name);
      sub->setEnabled(item->Enabled);
      BuildMenu(sub, item->Name);
      continue;
    }
    QAction* action = menu->addAction(item->Caption);
    action->setObjectName(item->Name);
    action->setEnabled(item->Enabled);
    // Qt ignores setChecked on an action that is not checkable, so an item that is checked now
    // must be made checkable even without AutoCheck or a radio group.
    action->setCheckable(item->AutoCheck || item->RadioGroup != 0 || item->Checked);
    action->setChecked(item->Checked);
    if (!item->Shortcut.isEmpty()) action->setShortcut(QKeySequence(item->Shortcut));
    // The handler keeps its own copy of the name and so does not depend on the table's item when
    // the click arrives.
    const QString name = item->Name;
    connect(action, &QAction::triggered, this, [this, name] {
      // The menu is rebuilt on every opening: deliver after it closed.
      QTimer::singleShot(0, this, [this, name] { ClickItem(name); });
    });
  }
}

// Fills the one menu object of this window anew on each call. Graph.ppmChartPopup runs first,
// before the flag and the table are read. PopupIsCarMenu then chooses between the four car style
// items and the full menu.
QMenu* TfrmGraphAnalysis::PopupMenu() {
  Graph.ppmChartPopup();
  if (!menu_) menu_ = new QMenu(this);
  menu_->clear();
  if (Graph.PopupIsCarMenu) {
    for (const auto& [item, caption] :
         {std::pair{"mnuEditCarColor", "Color"}, std::pair{"mnuEditCarLineWidth", "Line Width"},
          std::pair{"mnuEditCarShape", "Shape"}, std::pair{"mnuEditCarShapeSize", "Shape Size"}}) {
      QAction* action = menu_->addAction(QLatin1String(caption));
      action->setObjectName(QLatin1String(item));
      const QString name = QLatin1String(item);
      connect(action, &QAction::triggered, this, [this, name] {
        QTimer::singleShot(0, this, [this, name] {
          if (name == QLatin1String("mnuEditCarColor")) {
            // The car number is what stands before the first "-" and then before the first space
            // of the series title: "12-Smith" and "12 GT-Smith" both give "12".
            const int32_t index = chart::GraphAnalysis::FindCar(
                context_.Session, Graph.HighlightedSeries.section(u'-', 0, 0).section(u' ', 0, 0));
            QColor colour =
                index >= 0 ? chart::ToQColor(context_.Session.DisplayCompetitors[index].GraphColor) : QColor(Qt::black);
            // An unknown car or a cancelled colour dialog leaves the style as it was.
            if (index < 0 || !context_.Ui.ChooseColor(colour)) return;
            Graph.Ui = nullptr;
            // EditCarStyle gets its value through Ui->InputBox. For the colour this object takes
            // the window's place and returns the colour already picked, as decimal text, so the
            // user is not asked to type a number.
            struct ColourAnswer : chart::ChartUi {
              QString value;
              QString InputBox(const QString&, const QString&, const QString&) override { return value; }
              void ShowMessage(const QString&) override {}
            } answer;
            answer.value = QString::number(RGBColor(colour.red(), colour.green(), colour.blue()));
            Graph.Ui = &answer;
            Graph.EditCarStyle(name);
            Graph.Ui = this;
          } else {
            Graph.EditCarStyle(name);
          }
          Repaint();
        });
      });
    }
    return menu_;
  }
  BuildMenu(menu_, QString());
  return menu_;
}

// popup() returns at once, but the menu has been filled by then, so the flag can be cleared for
// the next right click.
void TfrmGraphAnalysis::contextMenuEvent(QContextMenuEvent* event) {
  PopupMenu()->popup(event->globalPos());
  Graph.PopupIsCarMenu = false;
}

void TfrmGraphAnalysis::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (event->key() == Qt::Key_Escape) {
    ClickItem(QStringLiteral("mnuPause"));
  } else if (ctrl && event->key() == Qt::Key_C) {
    ClickItem(shift ? QStringLiteral("mnuCopyImage") : QStringLiteral("mnuCopyData"));
  } else {
    ToolWindow::keyPressEvent(event);
  }
}

// Loading order matters: the option handler runs after Graph has its settings, and the title is
// taken last from the resulting caption.
void TfrmGraphAnalysis::LoadSettings(IniFile& ini) {
  Graph.LoadSettings(ini, FormName(), context_.DataFolder);
  LoadDockKeys(ini, false);
  Graph.toggleChartMenuItem(chart::sender::None);
  setWindowTitle(Graph.Caption);
}

void TfrmGraphAnalysis::SaveSettings(IniFile& ini) {
  SaveDockKeys(ini);
  Graph.SaveSettings(ini, FormName(), context_.DataFolder);
  ini.WriteBool(FormName(), QStringLiteral("Visible"), isVisible());
}

// The menu mark follows the number of laps: 5 shows it checked, 0 unchecked. It is set before the
// refresh, which works from the menu options.
void TfrmGraphAnalysis::FormShow() {
  Graph.Menu.Set(&GraphOptions::ExtrapolateLaps, Graph.ExtrapolateLaps > 0);
  Graph.SynchronizeCarList(chart::sender::None);
  RefreshChart(chart::sender::Show);
}

// QSaveFile writes to a temporary file and replaces the target on commit, so a failure before that
// leaves an existing file as it was. A short write counts as a failure. The method returns true or
// throws.
bool TfrmGraphAnalysis::SaveCsvTo(const QString& fileName) {
  QSaveFile file(fileName);
  const QByteArray csv = Graph.DataTableCsv().toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !CommitSaveFile(file))
    throw EInOutError(QStringLiteral("Cannot write ") + fileName + QStringLiteral(": ") + file.errorString());
  return true;
}

// Draws the chart over the whole page without margins of its own. The caller ends the job.
bool TfrmGraphAnalysis::PrintTo(PrintJob& job) {
  job.SetTitle(Graph.Chart.Title);
  QPainter& painter = job.Painter();
  const QRectF page(job.OffsetX(), job.OffsetY(), job.PageWidth(), job.PageHeight());
  chart::PaintChart(painter, Graph.Chart, page, chart::DefaultChartFonts());
  return true;
}

bool TfrmGraphAnalysis::GraphItemVisible(const QString& item) const { return Graph.Menu.Visible(item); }

// Translates the settings dialog's item names into menu clicks, so that both take the same path
// through ClickItem.
void TfrmGraphAnalysis::GraphClick(const QString& item) {
  // The dialog's names of the template commands.
  if (item == u"mnuSaveChartSettings") return ClickItem(QStringLiteral("mnuSaveSettings"));
  if (item == u"mnuLoadChartSettings") return ClickItem(QStringLiteral("mnuLoadSettings"));
  if (item.startsWith(u"Section:")) {
    // The prefix "Section:" has 8 characters, so "Section:Pit" looks for the caption "Pit". The
    // first match is clicked; an unknown caption does nothing.
    const QString caption = item.mid(8);
    for (const chart::ChartMenuItem* section : Graph.Menu.Children(QStringLiteral("mnuSelectSection")))
      if (section->Caption == caption) return ClickItem(section->Name);
    return;
  }
  // Names that the menu table does not have are dropped here.
  if (!Graph.Menu.Find(item)) return;
  ClickItem(item);
}

int TfrmGraphAnalysis::GraphNumber(const QString& name) const {
  if (name == u"GraphLineWidth") return Graph.GraphLineWidth;
  if (name == u"GraphPointSize") return Graph.GraphPointSize;
  if (name == u"MaxLapsToGraph") return Graph.MaxLapsToGraph;
  return 0;
}

// Stores the value, lets Graph apply it and then refreshes. An unknown name returns before the
// refresh.
void TfrmGraphAnalysis::SetGraphNumber(const QString& name, int value) {
  if (name == u"GraphLineWidth") {
    Graph.GraphLineWidth = value;
    Graph.setLineWidth(chart::sender::None);
  } else if (name == u"GraphPointSize") {
    Graph.GraphPointSize = value;
    Graph.setPointSize(chart::sender::None);
  } else if (name == u"MaxLapsToGraph") {
    // Values outside the range are moved to its nearest end, so -5 becomes 0. The menu caption is
    // built from the clamped number, for example "Max Laps [50]".
    Graph.MaxLapsToGraph = std::clamp(value, 0, chart::kMaxLapsToGraph);
    Graph.Menu.SetCaption(QStringLiteral("mnuMaxLaps"),
                          QStringLiteral("Max Laps [") + QString::number(Graph.MaxLapsToGraph) + QLatin1Char(']'));
    Graph.toggleChartMenuItem(chart::sender::None);
  } else {
    return;
  }
  RefreshChart(chart::sender::None);
}

// Separators and submenus are left out, so these captions can be handed back to GraphClick after
// "Section:".
QStringList TfrmGraphAnalysis::SectionItems() const {
  QStringList captions;
  for (const chart::ChartMenuItem* section : Graph.Menu.Children(QStringLiteral("mnuSelectSection")))
    if (section->Kind == chart::MenuKind::Item) captions << section->Caption;
  return captions;
}

bool TfrmGraphAnalysis::SectionChecked(const QString& caption) const {
  for (const chart::ChartMenuItem* section : Graph.Menu.Children(QStringLiteral("mnuSelectSection")))
    if (section->Caption == caption) return section->Checked;
  return false;
}

// The window is shown first, so that the refresh in FormShow finds it visible.
void TfrmGraphAnalysis::ShowGraphWindow() {
  show();
  raise();
  FormShow();
}
