/*
 * Builds the setup page that shows and edits a track's header values, timelines and sections. The
 * session's TrackData and LiveSessionInfo and the current settings hold the values;
 * tabTrackEditorShow copies them into the controls, and Save gathers the header boxes and the
 * section grid into one SaveTrackEdits call. Timeline and section dialogs change the session
 * directly and then refill the grids. A press in a grid records its row, and the context menu and
 * key handler act on that recorded row later. Adding or deleting a section follows a fixed order:
 * change the session, rebuild and store the layout, refill the page, regenerate the section times.
 */
#include "setup/TrackEditorPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "feeds/RmonDecoder.h"
#include "model/DefaultLap.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/Reprocess.h"
#include "setup/SetupControls.h"
#include "setup/core/TrackLayoutCommands.h"
#include "widgets/NumericField.h"
#include "widgets/SetupPorts.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// Takes two grid columns, the caption at col and the box at col + 1, which is why the callers step
// through columns 0, 2, 4 and 6. Pass label when the caption has to change later, as the track
// length's does with its unit.
QLineEdit* AddLineEdit(QGridLayout* grid, int row, int col, const QString& name, const QString& caption,
                       QLabel** label = nullptr) {
  auto* text = new QLabel(caption);
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  edit->setMaximumWidth(110);
  grid->addWidget(text, row, col);
  grid->addWidget(edit, row, col + 1);
  if (label) *label = text;
  return edit;
}

// Starts with two rows, the fixed titles and one empty row, so there is a row to type in before
// the first fill.
StringGrid* MakeGrid(const QString& name, const QStringList& titles, QWidget* parent) {
  auto* grid = new StringGrid(parent);
  grid->setObjectName(name);
  grid->SetColCount(static_cast<int>(titles.size()));
  grid->SetRowCount(2);
  grid->SetFixedRows(1);
  grid->SetFixedCols(0);
  grid->SetRows(0, titles);
  grid->SetGridLines(true);
  grid->SetEditing(true);
  return grid;
}

// Fills the rows below the titles; at least one empty row stays for a new entry.
void FillRows(StringGrid* grid, const std::vector<QStringList>& rows) {
  grid->BeginUpdate();
  // Three entries give four rows below and including the titles plus one spare, that is 3 + 1 + 1
  // less the title already counted by FillRows' callers as row 0: entries land in rows 1 to 3, and
  // an empty list still gives two rows.
  grid->SetRowCount(std::max(2, static_cast<int>(rows.size()) + 1));
  grid->ClearBelowTitles();
  for (size_t r = 0; r < rows.size(); ++r) grid->SetRows(static_cast<int>(r) + 1, rows[r]);
  grid->EndUpdate();
}

// The title row and empty rows come along, so an index in the result equals the grid's row number
// and row 0 holds the titles.
std::vector<QStringList> GridRows(const StringGrid* grid) {
  std::vector<QStringList> rows;
  for (int r = 0; r < grid->RowCount(); ++r) rows.push_back(grid->Rows(r));
  return rows;
}

// The box's signals are blocked, so a fill by the page is not announced as a text change.
void SetLine(QLineEdit* edit, const QString& text) {
  const QSignalBlocker blocker(edit);
  edit->setText(text);
  edit->setCursorPosition(0);  // a long name shows its beginning
}

}  // namespace

// The map comes as a callable instead of a pointer; handlers ask Map() at the moment of use and
// test the answer, since there may be no map.
TrackEditorPage::TrackEditorPage(SetupFrame& frame, std::function<SetupMapPort*()> map, QWidget* parent)
    : SetupPage(frame, QStringLiteral("tabTrackEditor"), QStringLiteral("Track Editor"), parent), map_(std::move(map)) {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);

  auto* header = new QGridLayout;
  // The header grid joins the page's layout before it is filled, so the parentless labels and
  // boxes get the page as their parent, and with it an owner, as they are added.
  top->addLayout(header);
  edtTrackName = AddLineEdit(header, 0, 0, QStringLiteral("edtTrackName"), QStringLiteral("Name"));
  edtTrackVenue = AddLineEdit(header, 1, 0, QStringLiteral("edtTrackVenue"), QStringLiteral("Venue"));
  edtTrackLength = AddLineEdit(header, 2, 0, QStringLiteral("edtTrackLength"), QStringLiteral("Track Length (miles)"),
                               &lblTrackLength);
  edtTowTimeLines = AddLineEdit(header, 3, 0, QStringLiteral("edtTowTimeLines"), QStringLiteral("Tow Timelines"));
  edtControlLine = AddLineEdit(header, 0, 2, QStringLiteral("edtControlLine"), QStringLiteral("Finish (SF)"));
  edtPitControlLine = AddLineEdit(header, 1, 2, QStringLiteral("edtPitControlLine"), QStringLiteral("Pit (SFP)"));
  edtStartLine = AddLineEdit(header, 2, 2, QStringLiteral("edtStartLine"), QStringLiteral("Start (SF)"));
  edtMaxTrackTime = AddField(header, 3, 2, QStringLiteral("edtMaxTrackTime"), QStringLiteral("Max Track Time"));
  edtBlendLine = AddLineEdit(header, 0, 4, QStringLiteral("edtBlendLine"), QStringLiteral("Blend Pit"));
  edtBlendTrack = AddLineEdit(header, 1, 4, QStringLiteral("edtBlendTrack"), QStringLiteral("Blend Track"));
  edtStintStart = AddLineEdit(header, 2, 4, QStringLiteral("edtStintStart"), QStringLiteral("Stint Start"));
  edtStintEnd = AddLineEdit(header, 3, 4, QStringLiteral("edtStintEnd"), QStringLiteral("Stint End"));
  edtPitInCommit = AddLineEdit(header, 0, 6, QStringLiteral("edtPitInCommit"), QStringLiteral("Pit In Commit"));
  edtPitLane = AddLineEdit(header, 1, 6, QStringLiteral("edtPitLane"), QStringLiteral("Pit Lane"));
  edtInLap = AddLineEdit(header, 2, 6, QStringLiteral("edtInLap"), QStringLiteral("In Lap"));
  edtOutLap = AddLineEdit(header, 3, 6, QStringLiteral("edtOutLap"), QStringLiteral("Out Lap"));
  // Name and venue are for display: SaveTrackConfiguration does not collect them.
  edtTrackName->setReadOnly(true);
  edtTrackVenue->setReadOnly(true);
  // This field is stored when it is left or when the page is applied, without waiting for Save.
  edtMaxTrackTime->OnLeave = [this] { setMaxTrackTime(); };
  // QLineEdit has no double-click signal, so eventFilter catches the event.
  edtTowTimeLines->installEventFilter(this);

  auto* side = new QVBoxLayout;
  top->addLayout(side);
  auto* units = new QGroupBox(QStringLiteral("Units"), this);
  units->setObjectName(QStringLiteral("rdoUnits"));
  auto* unitsLayout = new QVBoxLayout(units);
  rdoUnits = new QButtonGroup(units);
  // The button ids 0 to 2 are cast straight to DistanceUnit in Unit(), so the captions have to
  // stay in the order of that enum.
  const char* unitCaptions[] = {"metres", "inches", "miles"};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(QString::fromLatin1(unitCaptions[i]), units);
    rdoUnits->addButton(button, i);
    unitsLayout->addWidget(button);
  }
  rdoUnits->button(static_cast<int>(DistanceUnit::Inches))->setChecked(true);
  // idClicked comes from user clicks and not from setChecked, so SetUnit can be called inside
  // tabTrackEditorShow without starting it again.
  connect(rdoUnits, &QButtonGroup::idClicked, this, [this] { tabTrackEditorShow(true); });
  side->addWidget(units);
  ckIgnoreT = AddBox(this, QStringLiteral("ckIgnoreT"), QStringLiteral("Ignore $T"));
  // Stays hidden and disabled until ShowIgnoreT, reached by a Ctrl+Shift right click on the page
  // or by a fill that finds the track definition filter already off.
  ckIgnoreT->setVisible(false);
  ckIgnoreT->setEnabled(false);
  connect(ckIgnoreT, &QCheckBox::clicked, this, [this] { ckIgnoreTClick(); });
  ckCustomT = AddBox(this, QStringLiteral("ckCustomT"), QStringLiteral("Custom $T"));
  connect(ckCustomT, &QCheckBox::clicked, this, [this] { setCustomT(); });
  // A check box reports clicked for the left button; the right button is handled in eventFilter.
  ckCustomT->installEventFilter(this);
  side->addWidget(ckIgnoreT);
  side->addWidget(ckCustomT);

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  const auto button = [this, buttons](const char* name, const char* caption, void (TrackEditorPage::*handler)()) {
    auto* made = new QPushButton(QString::fromLatin1(caption), this);
    made->setObjectName(QString::fromLatin1(name));
    connect(made, &QPushButton::clicked, this, handler);
    buttons->addWidget(made);
    return made;
  };
  btnTrackSave = button("btnTrackSave", "Save", &TrackEditorPage::SaveTrackConfiguration);
  btnTrackLoad = button("btnTrackLoad", "Load", &TrackEditorPage::LoadTrackConfiguration);
  btnRegenerate =
      button("btnRegenerateSectionTimes", "Regenerate SectionTimes", &TrackEditorPage::RegenerateSectionTimes);
  btnAddSection = button("btnAddSection", "Add Section", &TrackEditorPage::AddSection);
  buttons->addStretch(1);

  auto* grids = new QHBoxLayout;
  grids->setSpacing(10);
  layout->addLayout(grids, 1);
  sgdTimeLines = MakeGrid(QStringLiteral("sgdTimeLines"), TimelineHeader(), this);
  sgdSections = MakeGrid(QStringLiteral("sgdSections"), SectionHeader(), this);
  grids->addWidget(sgdTimeLines);
  grids->addWidget(sgdSections);
  // Both grids have fixed widths from LayoutGrids, so the stretch takes up the remaining room on
  // the right.
  grids->addStretch(1);
  connect(sgdTimeLines, &StringGrid::CellPressed, this, &TrackEditorPage::setActiveTimeLine);
  connect(sgdTimeLines, &StringGrid::CellDoubleClicked, this, [this] { addTimeLine(); });
  connect(sgdSections, &StringGrid::CellPressed, this, &TrackEditorPage::setActiveCell);
  // Enter and Delete on a timeline row arrive through eventFilter, which passes them to
  // TimelineKey.
  sgdTimeLines->installEventFilter(this);

  ppmTrackEditor = new QMenu(this);
  ppmTrackEditor->setObjectName(QStringLiteral("ppmTrackEditor"));
  const auto item = [this](const char* name, const char* caption, void (TrackEditorPage::*handler)()) {
    QAction* action = ppmTrackEditor->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
  };
  item("mnuTrackDeleteSection", "Delete Section", &TrackEditorPage::deleteSection);
  item("DisableSection", "Disable Section", &TrackEditorPage::DisableSectionClick);
  item("mnuApplyTimelinetoSections", "Apply Timeline to Sections", &TrackEditorPage::ApplyTimelinetoSections);
  item("mnuRenameTrack", "Reset Track", &TrackEditorPage::mnuResetTrackClick);
  sgdSections->setContextMenuPolicy(Qt::CustomContextMenu);
  // The requested position is relative to the grid's viewport, so it is the viewport that maps it
  // to the screen.
  connect(sgdSections, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ppmTrackEditor->popup(sgdSections->viewport()->mapToGlobal(pos)); });
  // Measures and sizes both grids, so it has to follow their creation.
  LayoutGrids();
}

// checkedId is -1 when no button is checked; that and any other id outside 0 to 2 count as inches.
DistanceUnit TrackEditorPage::Unit() const {
  const int id = rdoUnits->checkedId();
  return id >= 0 && id <= 2 ? static_cast<DistanceUnit>(id) : DistanceUnit::Inches;
}

void TrackEditorPage::SetUnit(DistanceUnit unit) {
  if (QAbstractButton* button = rdoUnits->button(static_cast<int>(unit))) button->setChecked(true);
}

// Column widths come from sample texts in the grid's font, so they follow the font size. The
// samples must match the grid's columns one for one, because the fixed width counts just the
// sampled columns. With five columns of 40 pixels the total is 25 + 5 * 41 = 230.
void TrackEditorPage::LayoutGrids() {
  const QFontMetrics metrics(sgdSections->font());
  const auto width = [&metrics](const char* sample) {
    return metrics.horizontalAdvance(QString::fromLatin1(sample)) + 5;
  };
  const int rowHeight = metrics.height() + 3;
  const auto size = [&](StringGrid* grid, const std::vector<const char*>& samples) {
    grid->SetDefaultRowHeight(rowHeight);
    int total = 25;
    for (int c = 0; c < static_cast<int>(samples.size()); ++c) {
      grid->SetColWidths(c, width(samples[static_cast<size_t>(c)]));
      total += grid->ColWidths(c) + 1;
    }
    grid->setFixedWidth(total);
  };
  size(sgdTimeLines, {"XXXXX", "0.000000X", "XXXXX", "XXX", "Active"});
  size(sgdSections,
       {"XXXXX", "XXXXX", "XXXXX", "XXXXX", "0.000000X", "00.0000X", "XXX", "XXX", "XXX", "XXX", "XXX", "XXX"});
}

void TrackEditorPage::Refresh() {
  // The tick mirrors whether CustomTrackInfo holds any text; there is no separate flag for it.
  // Signals are held back while it is set.
  const QSignalBlocker blocker(ckCustomT);
  ckCustomT->setChecked(!CurrentSettings().CustomTrackInfo.isEmpty());
  // The text is made with the field's own locale, because setMaxTrackTime later reads the number
  // back through the same field.
  edtMaxTrackTime->setText(MaxTrackTimeText(CurrentSettings().MaxTrackTime, TimeScaleOf(PageSession().LiveSessionInfo),
                                            PageSession().LiveSessionInfo.TimeDigits, edtMaxTrackTime->Locale()));
}

// The other header boxes are not taken here; they wait for Save.
void TrackEditorPage::Apply() { setMaxTrackTime(); }

void TrackEditorPage::PageShown() { tabTrackEditorShow(true); }

// With withSender true the header boxes are refilled as well as the grids, which replaces any text
// not yet saved. Callers that pass false refill just the grids and leave the boxes as the user
// typed them.
void TrackEditorPage::tabTrackEditorShow(bool withSender) {
  const QLocale locale;
  if (withSender) {
    SetLine(edtTrackName, PageSession().TrackData.TrackName);
    SetLine(edtTrackVenue, PageSession().TrackData.Venue);
    // TrackLength is held in miles, so a metric session converts for display: 2.5 miles shows as
    // about 4.02 km. The unit is switched to metres here, before the grids below are filled using
    // Unit().
    if (PageSession().LiveSessionInfo.Metric) {
      SetLine(edtTrackLength, TrackNumberText(PageSession().LiveSessionInfo.TrackLength * kKmPerMile, 6, locale));
      lblTrackLength->setText(QStringLiteral("Track Length (km)"));
      SetUnit(DistanceUnit::Metres);
    } else {
      SetLine(edtTrackLength, TrackNumberText(PageSession().LiveSessionInfo.TrackLength, 6, locale));
      lblTrackLength->setText(QStringLiteral("Track Length (miles)"));
    }
    SetLine(edtControlLine, PageSession().TrackData.LapStartLine);
    SetLine(edtPitControlLine, PageSession().TrackData.LapEndLine);
    SetLine(edtStartLine, PageSession().TrackData.StartFinishLine);
    SetLine(edtBlendLine, CurrentSettings().BlendLine);
    SetLine(edtBlendTrack, CurrentSettings().BlendTrackLine);
    SetLine(edtStintStart, CurrentSettings().StintStartLine);
    SetLine(edtStintEnd, CurrentSettings().StintEndLine);
    SetLine(edtPitInCommit, CurrentSettings().PitInCommitLine);
    SetLine(edtPitLane, CurrentSettings().PitLaneSection);
    SetLine(edtInLap, PageSession().TrackData.InLapSection);
    SetLine(edtOutLap, PageSession().TrackData.OutLapSection);
    SetLine(edtTowTimeLines, CurrentSettings().TowTimeLines);
    Refresh();
    // There may be no decoder. The box is the inverse of the filter: ticked means track
    // definitions are not let through. If that is already so, the box is revealed so that the user
    // can see it and untick it.
    if (ProgramDecoder()) {
      const QSignalBlocker blocker(ckIgnoreT);
      ckIgnoreT->setChecked(!ProgramDecoder()->Filter(kFilterTrackDefinition));
      if (ckIgnoreT->isChecked()) ShowIgnoreT();
    }
  }
  FillRows(sgdTimeLines, TimelineRows(PageSession(), Unit(), locale));
  FillRows(sgdSections, SectionRows(PageSession(), Unit(), locale));
  // Widens the dialog until the section grid fits with a 20 pixel margin, and does not narrow it
  // again. With the grid's right edge at 990 in a dialog 1000 wide, the new width is 1010. A
  // hidden page is skipped, as its layout positions may not be settled.
  if (isVisible())
    if (QWidget* dialog = window(); dialog && dialog != this) {
      const int right = sgdSections->mapTo(dialog, QPoint(sgdSections->width(), 0)).x();
      if (right + 20 > dialog->width()) dialog->resize(right + 20, dialog->height());
    }
}

void TrackEditorPage::ShowIgnoreT() {
  ckIgnoreT->setVisible(true);
  ckIgnoreT->setEnabled(true);
}

// The event still goes on to the base class after the box is revealed.
void TrackEditorPage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && (event->modifiers() & Qt::ShiftModifier) &&
      (event->modifiers() & Qt::ControlModifier))
    ShowIgnoreT();
  SetupPage::mousePressEvent(event);
}

// Returning true keeps the event from the watched control; whatever is not handled here goes to
// the base class.
bool TrackEditorPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtTowTimeLines && event->type() == QEvent::MouseButtonDblClick) {
    edtTowTimeLinesDblClick();
    return true;
  }
  // A right press does not toggle the box, so setCustomT acts on its present state: ticked, it
  // asks for the replacement text again; unticked, it clears the stored text.
  if (watched == ckCustomT && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    setCustomT();
    return true;
  }
  // Acts on the key's release and leaves the press to the grid.
  if (watched == sgdTimeLines && event->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Delete) {
      TimelineKey(key);
      return true;
    }
  }
  return SetupPage::eventFilter(watched, event);
}

// Collects the header boxes as raw text; SaveTrackEdits does the parsing, so it needs the unit,
// the metric flag and the locale that the page used for display. The timeline grid is not part of
// this, as TimelineKey and addTimeLine store timelines directly.
void TrackEditorPage::SaveTrackConfiguration() {
  TrackHeaderEdits header;
  header.InLap = edtInLap->text();
  header.OutLap = edtOutLap->text();
  header.PitLane = edtPitLane->text();
  header.BlendLine = edtBlendLine->text();
  header.BlendTrack = edtBlendTrack->text();
  header.StintStart = edtStintStart->text();
  header.StintEnd = edtStintEnd->text();
  header.PitInCommit = edtPitInCommit->text();
  header.Length = edtTrackLength->text();
  header.ControlLine = edtControlLine->text();
  header.PitControlLine = edtPitControlLine->text();
  header.StartLine = edtStartLine->text();
  header.TowTimeLines = edtTowTimeLines->text();
  const TrackSaveResult result = SaveTrackEdits(PageSession(), GridRows(sgdSections), header, Unit(),
                                                PageSession().LiveSessionInfo.Metric, QLocale());
  // When nothing was saved the page is not refilled, so the user's entries stay in the boxes to be
  // corrected.
  if (!result.Saved) {
    if (!result.Message.isEmpty()) Frame().Ui().ShowMessage(result.Message);
    return;
  }
  if (SetupMapPort* map = Map()) map->SaveTrackDefinition();
  // A failed write is reported and the method carries on, so the page is still refilled from the
  // session, which already has the edits.
  try {
    SaveSessionTrackInfo(PageSession());
  } catch (const std::exception& error) {
    Frame().Ui().ShowMessage(QString::fromUtf8(error.what()));
  }
  if (!result.Message.isEmpty()) Frame().Ui().ShowMessage(result.Message);
  tabTrackEditorShow(true);
}

void TrackEditorPage::LoadTrackConfiguration() {
  if (SetupMapPort* map = Map()) map->MapCommand(QStringLiteral("LoadMap"));
  tabTrackEditorShow(false);
}

void TrackEditorPage::RegenerateSectionTimes() {
  for (int32_t i = 0; i < PageSession().LiveCompetitors.Length(); ++i) {
    try {
      ReprocessCompetitor(PageSession(), PageSession().LiveCompetitors[i]);
    } catch (const std::exception&) {
      // One car's unfit times leave the others regenerated.
      LogCaughtFault(QStringLiteral("regenerating a car's section times"));
    }
  }
}

// The callable returns false when the field holds no number or MaxTrackTimeFromSeconds gives no
// value, and the setting then keeps its earlier value.
void TrackEditorPage::setMaxTrackTime() {
  edtMaxTrackTime->Take([this] {
    const auto seconds = edtMaxTrackTime->Number();
    const auto stored =
        seconds ? MaxTrackTimeFromSeconds(*seconds, TimeScaleOf(PageSession().LiveSessionInfo)) : std::nullopt;
    if (stored) CurrentSettings().MaxTrackTime = *stored;
    return stored.has_value();
  });
}

// Changes the box alone; the settings get the text with the next Save.
void TrackEditorPage::edtTowTimeLinesDblClick() { edtTowTimeLines->setText(QString::fromLatin1(kDefaultTowTimeLines)); }

void TrackEditorPage::ckIgnoreTClick() {
  if (ProgramDecoder()) ProgramDecoder()->SetFilter(kFilterTrackDefinition, !ckIgnoreT->isChecked());
}

void TrackEditorPage::setCustomT() {
  if (ckCustomT->isChecked()) {
    // An earlier replacement takes precedence over the last record received, so the prompts below
    // start from the user's own text when there is one.
    if (!CurrentSettings().CustomTrackInfo.isEmpty())
      PageSession().TrackData.LastTrackRecord = CurrentSettings().CustomTrackInfo;
    const TrackRecordParts parts = SplitTrackRecord(PageSession().TrackData.LastTrackRecord);
    QString first = parts.First;
    QString rest = parts.Rest;
    const QString title = QStringLiteral("Over Ride TrackInfo");
    Frame().Ui().InputBox(title, QStringLiteral("Enter replacement $T part 1/2"), first);
    Frame().Ui().InputBox(title, QStringLiteral("Enter replacement $T part 2/2"), rest);
    // Kept as 8-bit text, as the feed's records are.
    CurrentSettings().CustomTrackInfo = QString::fromLatin1((first + rest).toLatin1());
    // The replacement goes in through the main window as a command, so it takes effect without
    // waiting for the feed's next record. Empty text is not sent.
    if (!CurrentSettings().CustomTrackInfo.isEmpty())
      if (SetupMainWindow* main = Frame().Main()) main->InjectCommand(CurrentSettings().CustomTrackInfo);
  } else {
    CurrentSettings().CustomTrackInfo.clear();
  }
  tabTrackEditorShow(false);
}

// Returns -1 for the titles, for no row and for a row past the end, which can happen because
// ActiveRow dates from an earlier press and the grid may have shrunk since. The section is looked
// up by the text in column 0, not by row number.
int32_t TrackEditorPage::ActiveSection() const {
  if (ActiveRow < 1 || ActiveRow >= sgdSections->RowCount()) return -1;
  return SectionOfRow(PageSession(), sgdSections->Cells(0, ActiveRow));
}

void TrackEditorPage::setActiveCell(int col, int row) {
  ActiveCol = col;
  ActiveRow = row;
}

// Kept apart from ActiveCol and ActiveRow, so a press in one grid does not move the other grid's
// target.
void TrackEditorPage::setActiveTimeLine(int col, int row) {
  TimelineCol = col;
  TimelineRow = row;
}

// The layout is rebuilt first so that the map and the track info are written from the new one. A
// write error is shown and not passed on, so callers still refill the page and regenerate times.
void TrackEditorPage::StoreLayout() {
  RebuildTrackLayout(PageSession());
  if (SetupMapPort* map = Map()) map->SaveTrackDefinition();
  try {
    SaveSessionTrackInfo(PageSession());
  } catch (const std::exception& error) {
    Frame().Ui().ShowMessage(QString::fromUtf8(error.what()));
  }
}

// Works on the session and leaves the writing to Save.
void TrackEditorPage::ApplyTimelinetoSections() {
  if (!ApplyTimelineToSections(PageSession())) {
    Frame().Ui().ShowMessage(QStringLiteral("There are no timelines to build the sections from."));
    return;
  }
  RebuildTrackLayout(PageSession());
  tabTrackEditorShow(false);
}

// Adds a section, or edits one if the name already exists, in which case its present lines are
// offered as defaults. Cancelling any prompt returns before StoreCustomSection, so the session's
// sections stay as they were.
void TrackEditorPage::AddSection() {
  WindowUi& ui = Frame().Ui();
  QString name;
  if (!ui.InputBox(QStringLiteral("Add Section"), QStringLiteral("Section Name"), name)) return;
  QString start, end, title = QStringLiteral("Add Section ") + name;
  if (const int32_t existing = FindSection(PageSession(), name); existing >= 0) {
    start = PageSession().TrackData.Sections[existing].StartLine;
    end = PageSession().TrackData.Sections[existing].EndLine;
    title = QStringLiteral("Edit Section ") + name;
  }
  if (!ui.InputBox(title, QStringLiteral("Start Label"), start)) return;
  if (!ui.InputBox(title, QStringLiteral("End Label"), end)) return;
  CustomSection custom = MakeCustomSection(PageSession(), name, start, end);
  if (custom.Lines != SectionLines::Found) {
    // Ignore adds the section without distances.
    if (!ui.AskCancelIgnore(MissingLinesQuestion(custom))) return;
    // Zeroes all three values together, so the section does not carry a position or length worked
    // out from a line that was not found.
    custom.Section.StartPosition = custom.Section.EndPosition = custom.Section.Length = 0.0;
  }
  StoreCustomSection(PageSession(), name, custom.Section);
  StoreLayout();
  tabTrackEditorShow(true);
  // Comes last because the times have to be worked out against the rebuilt sections.
  RegenerateSectionTimes();
}

// Works on the row last pressed in the section grid; without a valid one it ends silently. The
// name is read for the question before the deletion, after which the index no longer refers to
// this section.
void TrackEditorPage::deleteSection() {
  const int32_t index = ActiveSection();
  if (index < 0) return;
  const QString question = QStringLiteral("Delete Section ") + PageSession().TrackData.Sections[index].Name +
                           QStringLiteral(
                               "? This will remove the section from all reports, proceed with caution. Not "
                               "recommended during sessions.");
  // Cancel is the default: a stray Enter keeps the section.
  if (!Frame().Ui().AskOkCancel(question, false)) return;
  DeleteSectionAt(PageSession(), index);
  StoreLayout();
  tabTrackEditorShow(true);
  RegenerateSectionTimes();
}

// Lighter than deletion: the layout is not rebuilt or stored here and no times are regenerated.
void TrackEditorPage::DisableSectionClick() {
  const int32_t index = ActiveSection();
  if (index < 0) return;
  const QString question = QStringLiteral("Deactivate Section ") + PageSession().TrackData.Sections[index].Name +
                           QStringLiteral("? This will deactivate the section.");
  if (!Frame().Ui().AskOkCancel(question, false)) return;
  DisableSectionAt(PageSession(), index);
  tabTrackEditorShow(true);
}

void TrackEditorPage::mnuResetTrackClick() {
  if (Frame().Ui().ConfirmDefault(QStringLiteral("Clear Track Configuration?"), false)) ResetTrack(PageSession());
}

// Offers the current row's label, so a double click on an entry edits it, while the empty last row
// starts a new one. The label decides which timeline is set, so changing it in the prompt
// addresses a different timeline.
void TrackEditorPage::addTimeLine() {
  WindowUi& ui = Frame().Ui();
  const QString title = QStringLiteral("Add/Edit Timeline");
  const int row = sgdTimeLines->Row();
  QString label = row >= 1 && row < sgdTimeLines->RowCount() ? sgdTimeLines->Cells(0, row) : QString();
  QString distance;
  if (const int32_t index = GetTimeLineIndex(PageSession(), label, false); index >= 0)
    distance = QString::number(PageSession().TrackData.TimeLines[index].Position, 'g', 17);
  if (!ui.InputBox(title, QStringLiteral("Timeline label"), label) || label.trimmed().isEmpty()) {
    tabTrackEditorShow(false);
    return;
  }
  label = label.trimmed();
  const bool answered = ui.InputBox(title, QStringLiteral("Distance from SF"), distance);
  // -1 stands for no usable distance, so a cancelled prompt, unreadable text and a negative number
  // all skip the store, while 0, the SF line itself, is accepted. The number is taken as metres
  // whatever unit is selected on the page.
  const double metres = answered ? ParseTrackNumber(distance, QLocale()).value_or(-1.0) : -1.0;
  if (metres >= 0) {
    QString trackLine = label;
    ui.InputBox(title, QStringLiteral("Track Timeline, enter equivalent track timeline name."), trackLine);
    SetTimeline(PageSession(), label, metres, trackLine.trimmed());
  }
  tabTrackEditorShow(false);
}

// Enter stores the row's distance and track line under the label in column 0, reading the distance
// in the selected unit, unlike the metres of addTimeLine. Delete asks first, with keeping the
// timeline as the default.
void TrackEditorPage::TimelineKey(int key) {
  if (TimelineRow < 1 || TimelineRow >= sgdTimeLines->RowCount()) return;
  const QString label = sgdTimeLines->Cells(0, TimelineRow);
  if (key == Qt::Key_Delete) {
    if (Frame().Ui().ConfirmDefault(QStringLiteral("Delete Timeline?"), false)) DeleteTimeline(PageSession(), label);
  } else {
    SetTimelineDistance(PageSession(), label, sgdTimeLines->Cells(2, TimelineRow),
                        DistanceFromText(sgdTimeLines->Cells(1, TimelineRow), Unit(), QLocale()));
  }
  // Runs after a declined deletion too, so the grid again shows what the session holds.
  tabTrackEditorShow(false);
}
