/*
 * Builds the settings dialog from a fixed list of tabs and passes refresh, apply and resize on to
 * its pages. Pages come from two maps of makers, are kept in pages_ in tab order and are looked up
 * by object name. Values reach the settings in two ways: FieldChanged stores a single field when
 * it changes, while ApplySettings lets the pages store theirs, then updates what depends on them
 * and has the main window save. The main window is reached through main_, which is tested for null
 * before use.
 */
#include "setup/TfrmSetup.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/ModelSettings.h"
#include "model/RaceProjection.h"
#include "model/SectionTimes.h"
#include "setup/GeneralPage.h"
#include "setup/TrackEditorPage.h"
#include "setup/core/SetupRules.h"
#include "widgets/NumericField.h"
#include "widgets/SetupPorts.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// The pages in their order; those this library does not make come from SetupPageMakers() or stay
// empty until their library registers one.
struct PageName {
  // The key into both maps of makers and the object name of an empty page. Page() is asked for
  // these names too, so a renamed entry has to be changed there as well.
  const char* Name;
  // Used for empty pages only; a page from a maker brings its own caption.
  const char* Caption;
};
// The order here is the order of the tabs. General has to stay first, because the constructor and
// FormCreate select index 0.
const PageName kPages[] = {{"tabGeneral", "General"},
                           {"tabResults", "Session Results"},
                           {"tabLiveSections", "Live Sections"},
                           {"tabPitStops", "Pit Stops"},
                           {"tabGraphing", "Graphing"},
                           {"tabTrackmap", "Track map"},
                           {"tabTrackEditor", "Track Editor"},
                           {"tabReports", "Reports"},
                           {"tabDatabase", "Database"},
                           {"tabGPSMap", "GPS Map"}};

// A page whose content comes with a later piece of work: its inner page control, if any.
class EmptyPage : public SetupPage {
 public:
  EmptyPage(SetupFrame& frame, const QString& name, const QString& caption, const QStringList& inner, QWidget* parent)
      : SetupPage(frame, name, caption, parent) {
    if (inner.isEmpty()) return;
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    // Whatever is not tabReports gets the name pgDatabase, so another page with inner tabs would
    // need a case of its own.
    tabs->setObjectName(name == u"tabReports" ? QStringLiteral("pgReports") : QStringLiteral("pgDatabase"));
    for (const QString& caption : inner) tabs->addTab(new QWidget(tabs), caption);
    layout->addWidget(tabs);
  }
};

}  // namespace

// Pages of this library, by object name; set by SetupWindows.cpp.
std::map<QString, SetupPageMaker>& OwnSetupPages();

TfrmSetup::TfrmSetup(WindowContext& context, std::unique_ptr<SetupMainWindow> main, QWidget* owner)
    : ToolWindow(QStringLiteral("TfrmSetup"), owner), context_(context), main_(std::move(main)) {
  SetWindowSession(context.Session);
  setObjectName(QStringLiteral("frmSetup"));
  setWindowTitle(QStringLiteral("Setup"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPointSize(8);
  setFont(tahoma);
  resize(815, 583);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pgMain = new QTabWidget(this);
  pgMain->setObjectName(QStringLiteral("pgMain"));
  layout->addWidget(pgMain, 1);
  statusBar_ = new QStatusBar(this);
  statusBar_->setSizeGripEnabled(false);
  // The reference to the pointer lets the loop fill the array itself. ShowInputCount writes to the
  // first panel and ShowBufferLength to the second.
  for (QLabel*& panel : panels_) {
    panel = new QLabel(statusBar_);
    panel->setMinimumWidth(120);
    statusBar_->addWidget(panel);
  }
  layout->addWidget(statusBar_);

  // The makers receive a dialog that is still being built: pages later in the list do not exist
  // yet, and Page() finds only those already added.
  for (const PageName& entry : kPages) {
    const QString name = QString::fromLatin1(entry.Name);
    SetupPage* page = nullptr;
    if (const auto own = OwnSetupPages().find(name); own != OwnSetupPages().end() && own->second)
      page = own->second(*this, pgMain);
    else if (const auto other = SetupPageMakers().find(name); other != SetupPageMakers().end() && other->second)
      page = other->second(*this, pgMain);
    // Reached when neither map has a maker for the name, or when the chosen maker returned null.
    // In the second case the other map is not tried.
    if (!page) {
      QStringList inner;
      if (name == u"tabReports")
        inner = {QStringLiteral("F1 - Best Splits"),   QStringLiteral("F2 - Best Traps"),
                 QStringLiteral("F3 - Lap Times"),     QStringLiteral("F4 - Best Laps"),
                 QStringLiteral("F6 - Timecards"),     QStringLiteral("F8 - Lap Chart"),
                 QStringLiteral("F9 - Running Order"), QStringLiteral("SF2 - Pit Stop Report"),
                 QStringLiteral("Driver Performance"), QStringLiteral("Stints")};
      if (name == u"tabDatabase") inner = {QStringLiteral("Tables"), QStringLiteral("Custom")};
      page = new EmptyPage(*this, name, QString::fromLatin1(entry.Caption), inner, pgMain);
    }
    AddPage(page);
  }
  pgMain->setCurrentIndex(0);
  // Connected after the pages are in, because adding the first tab already emits currentChanged.
  // PageChanged therefore stays out of the construction, and the title remains "Setup" until the
  // tab changes.
  connect(pgMain, &QTabWidget::currentChanged, this, &TfrmSetup::PageChanged);

  // Key preview: Esc hides the dialog before any control sees the key.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// Returning true swallows the key. Esc does not call ApplySettings, but whatever FieldChanged has
// stored by then stays stored.
bool TfrmSetup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    hide();
    return true;
  }
  return ToolWindow::eventFilter(watched, event);
}

// The filter sits on the child widgets that existed at the end of the constructor. This catches
// Esc when the dialog itself has the focus, or when a widget added later passes the key up.
void TfrmSetup::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  ToolWindow::keyPressEvent(event);
}

TfrmSetup::~TfrmSetup() = default;

// addTab makes the page a child of the tab control, which deletes it. The list holds plain
// pointers and must not free them.
void TfrmSetup::AddPage(SetupPage* page) {
  pages_.push_back(page);
  pgMain->addTab(page, page->Caption());
}

SetupPage* TfrmSetup::Page(const QString& objectName) const {
  for (SetupPage* page : pages_)
    if (page->objectName() == objectName) return page;
  return nullptr;
}

// Searches the whole dialog, not just the current page, and gives null when the page with that
// field was not made.
NumericField* TfrmSetup::Edit(const QString& objectName) const { return findChild<NumericField*>(objectName); }

WindowUi& TfrmSetup::Ui() const { return context_.Ui; }

// The parts are joined without a separator, so DataFolder must end with one. An empty folder would
// give a file in the working directory, which is why FormCreate checks for it.
QString TfrmSetup::HistoryFile() const { return context_.DataFolder + QStringLiteral("ServerAddress.txt"); }

// The window factory calls this once and again whenever settings are applied, so it must stand
// being repeated; each run goes back to the first tab.
void TfrmSetup::FormCreate() {
  if (auto* general = qobject_cast<GeneralPage*>(Page(QStringLiteral("tabGeneral")));
      general && !context_.DataFolder.isEmpty())
    general->LoadHistory(HistoryFile());
  if (SetupPage* gps = Page(QStringLiteral("tabGPSMap"))) gps->setVisible(true);
  pgMain->setCurrentIndex(0);
}

void TfrmSetup::FormShow() {
  // Looked up at each show, so a ZID window registered after this dialog was made is still
  // noticed.
  if (auto* general = qobject_cast<GeneralPage*>(Page(QStringLiteral("tabGeneral"))))
    general->SetZidAvailable(context_.Windows.Find<ZidPeer>() != nullptr);
  RefreshSettings();
}

// Splits at the first slash: "tabReports/tabSF2" gives the page "tabReports" and the inner tab
// "tabSF2", while "tabReports" alone is done once the page is shown. With an unknown inner name
// the result is false, although the page has already been switched.
bool TfrmSetup::ShowPart(const QString& part) {
  const QString pageName = part.section(u'/', 0, 0), innerName = part.section(u'/', 1);
  SetupPage* page = Page(pageName);
  if (!page) return false;
  ShowPage(pageName);
  if (innerName.isEmpty()) return true;
  // An inner page of a page ("tabReports/tabSF2"): the tab of that name in its tab control.
  QWidget* inner = page->findChild<QWidget*>(innerName);
  // QTabWidget keeps its pages in an internal stacked widget, so the tab control is the
  // grandparent of an inner page, not its parent. A widget of that name that is not a tab fails
  // the tests below.
  QWidget* stack = inner ? inner->parentWidget() : nullptr;
  auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr);
  if (!tabs || tabs->indexOf(inner) < 0) return false;
  tabs->setCurrentWidget(inner);
  return true;
}

void TfrmSetup::PageChanged(int index) {
  auto* page = qobject_cast<SetupPage*>(pgMain->widget(index));
  // With no current tab the index is -1, and widget() then gives null.
  if (!page) return;
  setWindowTitle(QStringLiteral("Settings - ") + page->Caption());
  page->PageShown();
}

void TfrmSetup::ShowPage(const QString& objectName) {
  if (SetupPage* page = Page(objectName)) pgMain->setCurrentWidget(page);
}

bool TfrmSetup::TrackEditorShown() const {
  const QWidget* current = pgMain->currentWidget();
  return current && current->objectName() == u"tabTrackEditor";
}

void TfrmSetup::RefreshTrackEditor() {
  if (auto* editor = qobject_cast<TrackEditorPage*>(Page(QStringLiteral("tabTrackEditor"))))
    editor->tabTrackEditorShow(false);
}

// Selecting another tab runs PageChanged and so the page's own show. If the editor is already the
// current tab no signal comes, and it has to be called directly.
void TfrmSetup::PrepareTrackEditor() {
  auto* editor = qobject_cast<TrackEditorPage*>(Page(QStringLiteral("tabTrackEditor")));
  if (!editor) return;
  if (pgMain->currentWidget() != editor)
    ShowPage(editor->objectName());  // its show fills the header too
  else
    editor->tabTrackEditorShow(true);
}

// The counters are named: a bare number in the corner tells the official nothing.
void TfrmSetup::ShowInputCount(int32_t packets) {
  panels_[0]->setText(QStringLiteral("Records read: ") + QString::number(packets));
}
void TfrmSetup::ShowBufferLength(qsizetype bytes) {
  panels_[1]->setText(QStringLiteral("Feed waiting: ") + QString::number(bytes) + QStringLiteral(" bytes"));
}
// A panel number other than 0 or 1 is ignored. Both panels are shared with the two counters above,
// so their next update replaces a text set here.
void TfrmSetup::ShowStatus(int panel, const QString& text) {
  if (panel >= 0 && panel < 2) panels_[panel]->setText(text);
}

QString TfrmSetup::StatusText(int panel) const { return panel >= 0 && panel < 2 ? panels_[panel]->text() : QString(); }

void TfrmSetup::SetConnectionFields(const QString& logPath, const QString& databasePath, const QString& address,
                                    const QString& port) {
  if (auto* general = qobject_cast<GeneralPage*>(Page(QStringLiteral("tabGeneral"))))
    general->SetConnectionFields(logPath, databasePath, address, port);
}

void TfrmSetup::RefreshSettings() {
  // Counts the calls, including those in which a page failed.
  ++refreshCount_;
  for (SetupPage* page : pages_) {
    try {
      page->Refresh();
    } catch (const std::exception&) {
      // One page's failure leaves the others shown.
      LogCaughtFault(QStringLiteral("refreshing a settings page"));
    }
  }
  if (QWidget* current = pgMain->currentWidget()) current->update();
}

void TfrmSetup::TakePaceThreshold() {
  NumericField* edit = Edit(QStringLiteral("edtPaceThreshold"));
  if (!edit) return;
  // The function tells Take whether the text could be parsed. The setting is written only if it
  // could, so a bad entry leaves the old threshold in force.
  edit->Take([edit] {
    const auto value = ParsePaceThreshold(edit->text());
    if (value) CurrentSettings().PaceThreshold = *value;
    return value.has_value();
  });
}

// The order matters: the pages store their values first, so that the ranks, the option handler and
// the save come after them. Page failures are not caught here, unlike in RefreshSettings, so one
// ends the run before anything is saved.
void TfrmSetup::ApplySettings() {
  for (SetupPage* page : pages_) page->Apply();
  auto* general = qobject_cast<GeneralPage*>(Page(QStringLiteral("tabGeneral")));
  // The connection is applied only while the main window has an input.
  if (general && main_ && main_->Input()) general->ApplyConnection();
  try {
    // A failure here is logged rather than passed on, so that the history and the save still
    // follow.
    UpdateAllSectionRanks(context_.Session);
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("updating the section ranks from the settings dialog"));
  }
  if (general) general->UpdateHistory();
  if (main_) {
    main_->OptionChanged(main_->Item(QStringLiteral("mnuTowFilter")));
    main_->Command(QStringLiteral("saveProgramSettings"));
  }
}

// Finds the setting by the field's object name and stores it at once, without waiting for
// ApplySettings. The feedback is set to white first, which clears the red of an earlier bad entry.
void TfrmSetup::FieldChanged(QWidget* widget) {
  auto* edit = qobject_cast<NumericField*>(widget);
  if (!edit) return;
  edit->SetFeedback(NumericField::Feedback::White);
  const QString name = edit->objectName();
  const auto integer = [edit](int32_t& setting) {
    // An emptied field is left white and its setting unchanged, so clearing it to type a new
    // number does not count as an error.
    if (edit->text().isEmpty()) return;
    if (const auto value = edit->Integer())
      setting = *value;
    else
      edit->SetFeedback(NumericField::Feedback::Red);
  };
  if (name == u"edtLiveSectionDigits") integer(CurrentSettings().LiveSectionDigits);
  if (name == u"edtReportDigits") integer(CurrentSettings().ReportDigits);
  if (name == u"edtPitStopDigits") integer(CurrentSettings().PitStopDigits);
  if (name == u"edtResultsDigits") integer(CurrentSettings().ResultsDigits);
  if (name == u"edtHoldTime" && !edit->text().isEmpty()) {
    const auto seconds = edit->Number();
    // No value results either when the text is not a number or when SecondsToStored rejects it;
    // both turn the field red and keep the old hold time.
    const auto stored =
        seconds ? SecondsToStored(*seconds, TimeScaleOf(context_.Session.LiveSessionInfo)) : std::nullopt;
    if (stored)
      CurrentSettings().HoldTime = *stored;
    else
      edit->SetFeedback(NumericField::Feedback::Red);
  }
  if (name == u"edtLapsToAverage") {
    if (const auto value = edit->Integer()) {
      // Only a changed value is worth the loop over all cars. Each car has its own try block, so
      // one failure does not keep the rest from being updated.
      if (*value != CurrentSettings().LapsToAverage) {
        CurrentSettings().LapsToAverage = *value;
        for (int i = 0; i < static_cast<int>(context_.Session.LiveCompetitors.Length()); ++i) {
          try {
            UpdateRaceProjection(context_.Session, context_.Session.LiveCompetitors[i]);
          } catch (const std::exception&) {
            LogCaughtFault(QStringLiteral("updating a car's race projection from the settings dialog"));
          }
        }
      }
    } else {
      edit->SetFeedback(NumericField::Feedback::Red);
    }
  }
  if (name == u"edtTowThreshold") {
    const auto seconds = edit->Number();
    const auto stored =
        seconds ? SecondsToStored(*seconds, TimeScaleOf(context_.Session.LiveSessionInfo)) : std::nullopt;
    if (stored) {
      CurrentSettings().TowThreshold = *stored;
      // Without an item the main window falls back on its Tow Filter item and runs the option
      // handler for it.
      if (main_) main_->OptionChanged(nullptr);
    } else {
      // A bad entry is replaced by the threshold in force instead of being marked red. The stored
      // value is thousandths of a second times the session's scale: 1500 at scale 1 and 15000 at
      // scale 10 both show 1.5.
      edit->SetNumber(CurrentSettings().TowThreshold / 1000.0 / TimeScaleOf(context_.Session.LiveSessionInfo), 6,
                      context_.Session.LiveSessionInfo.TimeDigits);
      context_.Ui.ShowMessage(QStringLiteral("Error updating TowFlter, reset to original value. Please try again."));
    }
  }
  // Runs whichever field has changed, since it finds its own edit by name.
  TakePaceThreshold();
}

void TfrmSetup::resizeEvent(QResizeEvent* event) {
  ToolWindow::resizeEvent(event);
  // Goes through all pages, so those behind the current tab are stretched too.
  for (SetupPage* page : pages_) page->Stretch();
}
