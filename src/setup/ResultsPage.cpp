/*
 * Edits the columns of the main window's results grid through two lists, and shows and stores a
 * handful of results options. Refresh loads the page: it drops untitled grid columns, rebuilds
 * both lists from the remaining titles and fills the option controls. After that the add, remove
 * and move commands change the grid and the lists side by side without a rebuild, so a change to
 * one side needs its counterpart on the other. Apply goes the opposite way for the two numeric
 * options and stores what was typed. The main window and its grid can be null, so they are tested
 * before use.
 */
#include "setup/ResultsPage.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "grids/cells/ResultCodes.h"
#include "grids/cells/ResultsEditing.h"
#include "model/DisplayOptions.h"
#include "model/ModelSettings.h"
#include "setup/SetupControls.h"
#include "setup/core/SetupRules.h"
#include "widgets/MirrorBinder.h"
#include "widgets/NumericField.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowUi.h"

// The names are added before the base call opens the popup, so sections defined since the last
// drop-down are already in it.
void SectionBox::showPopup() {
  UpdateSectionsList();
  QComboBox::showPopup();
}

void SectionBox::UpdateSectionsList() {
  // QComboBox makes the first item added to an empty box current, which overwrites the edit text.
  // Saving the text here and restoring it after the loop keeps "Select" or a typed name.
  const QString text = currentText();
  for (int i = 0; i < session_.TrackData.Sections.Length(); ++i) {
    const QString& name = session_.TrackData.Sections[i].Name;
    if (findText(name, Qt::MatchExactly) < 0) addItem(name);
  }
  setEditText(text);
}

namespace {

// Follows column inserts and deletes made on the grid's Table(); MoveSelected uses the grid's own
// MoveColumn and does without it.
void GridLayoutChanged(StringGrid& grid) {
  grid.Model().SizeChanged();
  for (int col = 0; col < grid.ColCount(); ++col) grid.SetColWidths(col, grid.ColWidths(col));
  grid.Invalidate();
}

QPushButton* Arrow(const QString& name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setFixedWidth(32);
  return button;
}

}  // namespace

ResultsPage::ResultsPage(SetupFrame& frame, QWidget* parent)
    : SetupPage(frame, QStringLiteral("tabResults"), QStringLiteral("Session Results"), parent) {
  mirrors_ = MainMirrors();
  auto* page = new QGridLayout(this);
  auto* available = new QVBoxLayout;
  available->addWidget(new QLabel(QStringLiteral("Available Fields"), this));
  lbxFields = new QListWidget(this);
  lbxFields->setObjectName(QStringLiteral("lbxFields"));
  available->addWidget(lbxFields, 1);
  page->addLayout(available, 0, 0, 3, 1);

  auto* arrows = new QVBoxLayout;
  QPushButton* btnRight = Arrow(QStringLiteral("btnRight"), QStringLiteral("\u02C3"), this);
  QPushButton* btnLeft = Arrow(QStringLiteral("btnLeft"), QStringLiteral("\u02C2"), this);
  QPushButton* btnUP = Arrow(QStringLiteral("btnUP"), QStringLiteral("\u02C4"), this);
  QPushButton* btnDown = Arrow(QStringLiteral("btnDown"), QStringLiteral("\u02C5"), this);
  arrows->addStretch();
  for (QPushButton* button : {btnRight, btnLeft, btnUP, btnDown}) arrows->addWidget(button);
  arrows->addStretch();
  page->addLayout(arrows, 0, 1, 3, 1);

  auto* selected = new QVBoxLayout;
  selected->addWidget(new QLabel(QStringLiteral("Selected Fields"), this));
  lbxSelected = new QListWidget(this);
  lbxSelected->setObjectName(QStringLiteral("lbxSelected"));
  selected->addWidget(lbxSelected, 1);
  page->addLayout(selected, 0, 2, 3, 1);

  auto* custom = new QGroupBox(QStringLiteral("Custom Fields"), this);
  auto* customGrid = new QGridLayout(custom);
  // AddField fills columns 0 and 1 of the row, which leaves column 2 for the add button.
  edtTopLaps = AddField(customGrid, 0, 0, QStringLiteral("edtTopLaps"), QStringLiteral("TOP_"));
  QPushButton* btnAddTopLaps = Arrow(QStringLiteral("btnAddTopLaps"), QStringLiteral("\u02C3"), custom);
  customGrid->addWidget(btnAddTopLaps, 0, 2);
  cbxFieldType = new QComboBox(custom);
  cbxFieldType->setObjectName(QStringLiteral("cbxFieldType"));
  cbxFieldType->setEditable(true);
  cbxFieldType->addItems(
      {QStringLiteral("BL_"), QStringLiteral("BLD_"), QStringLiteral("BS_"), QStringLiteral("BSD_")});
  cbxFieldType->setEditText(QStringLiteral("Select"));
  cbxFieldSection = new SectionBox(PageSession(), custom);
  cbxFieldSection->setObjectName(QStringLiteral("cbxFieldSection"));
  cbxFieldSection->setEditable(true);
  cbxFieldSection->setEditText(QStringLiteral("Select"));
  QPushButton* btnAddCustomField = Arrow(QStringLiteral("btnAddCustomField"), QStringLiteral("\u02C3"), custom);
  customGrid->addWidget(cbxFieldType, 1, 0);
  customGrid->addWidget(cbxFieldSection, 1, 1);
  customGrid->addWidget(btnAddCustomField, 1, 2);
  page->addWidget(custom, 0, 3);

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  auto* optionGrid = new QGridLayout(options);
  // Each row ties a check box to a bool member of DisplayOptions, so a single loop creates, places
  // and binds the boxes.
  const struct {
    const char* Box;
    const char* Caption;
    bool DisplayOptions::*Option;
  } mirrors[] = {{"ckFullName", "Full Name", &DisplayOptions::FullName},
                 {"ckResultsShowAsSpeed", "Show As Speed", &DisplayOptions::ResultsShowAsSpeed},
                 {"ckSortByQRank", "Sort by QRank", &DisplayOptions::SortByQRank},
                 {"ckCarColorRows", "Car Color Row", &DisplayOptions::CarColorRows},
                 {"ckIncludeTowCar", "Include Tow Car", &DisplayOptions::IncludeTowCar}};
  int row = 0;
  for (const auto& mirror : mirrors) {
    QCheckBox* box = AddBox(options, QString::fromLatin1(mirror.Box), QString::fromLatin1(mirror.Caption));
    optionGrid->addWidget(box, row++, 0, 1, 2);
    mirrors_->Box(box, mirror.Option, [this](QAction* item) {
      if (Frame().Main()) Frame().Main()->OptionChanged(item);
    });
  }
  edtResultsDigits =
      AddField(optionGrid, row++, 0, QStringLiteral("edtResultsDigits"), QStringLiteral("Results Digits"));
  edtHoldTime = AddField(optionGrid, row++, 0, QStringLiteral("edtHoldTime"), QStringLiteral("Highlight Time"));
  labResultsFont = new ColourLabel(QStringLiteral("labResultsFont"), QStringLiteral("Results Font"), options);
  optionGrid->addWidget(labResultsFont, row++, 0, 1, 2);
  page->addWidget(options, 1, 3);
  // Row 2 takes the spare height, so the two group boxes stay at the top while the lists, which
  // span rows 0 to 2, grow.
  page->setRowStretch(2, 1);
  page->setColumnStretch(0, 1);
  page->setColumnStretch(2, 1);

  for (NumericField* edit : {edtResultsDigits, edtHoldTime, edtTopLaps})
    edit->OnLeave = [this, edit] { Frame().FieldChanged(edit); };
  // Enter in "TOP_" applies like leaving it; the add button is its own command.
  connect(btnRight, &QPushButton::clicked, this, &ResultsPage::addField);
  connect(btnLeft, &QPushButton::clicked, this, &ResultsPage::removeField);
  connect(btnUP, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
  connect(btnDown, &QPushButton::clicked, this, [this] { MoveSelected(1); });
  connect(btnAddTopLaps, &QPushButton::clicked, this, &ResultsPage::addTopAverageLaptimes);
  connect(btnAddCustomField, &QPushButton::clicked, this, &ResultsPage::AddCustomField);
  connect(lbxFields, &QListWidget::itemDoubleClicked, this, &ResultsPage::addField);
  connect(lbxSelected, &QListWidget::itemDoubleClicked, this, &ResultsPage::removeField);
  connect(lbxFields, &QListWidget::itemClicked, this, [this] { UpdateHint(lbxFields); });
  connect(lbxSelected, &QListWidget::itemClicked, this, [this] { UpdateHint(lbxSelected); });
  connect(labResultsFont, &ColourLabel::DoubleClicked, this, [this] {
    if (!Frame().Main()) return;
    // The command has to come before the refresh, which would otherwise run on the settings from
    // before it.
    Frame().Main()->Command(QStringLiteral("setFont"));
    Frame().RefreshSettings();
  });
}

void ResultsPage::RefreshFieldLists() {
  lbxSelected->clear();
  StringGrid* grid = Frame().Main() ? Frame().Main()->ResultsGrid() : nullptr;
  QStringList titles;
  if (grid) {
    bool removed = false;
    // Runs from right to left because a deletion shifts only columns already checked: with titles
    // A, empty, B, empty, columns 3 and 1 go and A, B remain. The count test ends the loop at one
    // column, so a grid with nothing but empty titles keeps column 0.
    for (int col = grid->ColCount() - 1; col >= 0 && grid->ColCount() > 1; --col)
      if (grid->Cells(col, 0).isEmpty()) {
        DeleteResultColumn(grid->Table(), col);
        removed = true;
      }
    // One layout update after the loop covers all the deletions.
    if (removed) GridLayoutChanged(*grid);
    // A title shared by several columns gets a single entry, at the place of its first column.
    for (int col = 0; col < grid->ColCount(); ++col)
      if (!titles.contains(grid->Cells(col, 0))) titles << grid->Cells(col, 0);
  }
  lbxSelected->addItems(titles);
  // Rebuilt every time: a code the grid shows is never offered again (a second column of it).
  lbxFields->clear();
  lbxFields->addItems(AvailableCodes(titles, ResultEditorCodes()));
}

void ResultsPage::Refresh() {
  RefreshFieldLists();
  mirrors_->Refresh();
  edtResultsDigits->SetInteger(CurrentSettings().ResultsDigits);
  // Dividing by 1000.0 keeps the fraction: at a time scale of 1, a stored 2500 is shown as 2.5.
  // Apply passes the same scale to SecondsToStored, so both directions must go on using the same
  // session info.
  edtHoldTime->SetNumber(CurrentSettings().HoldTime / 1000.0 / TimeScaleOf(PageSession().LiveSessionInfo), 3, 1);
  if (SetupMainWindow* main = Frame().Main()) {
    labResultsFont->setFont(main->Font(QStringLiteral("Results")));
    const TColor back = main->Colour(QStringLiteral("Color"));
    // The label's present font colour is an input here, so it must be read before SetColours
    // replaces it.
    labResultsFont->SetColours(back, LabelFontColor(back, labResultsFont->FontColour()));
  }
}

void ResultsPage::Apply() {
  // The lambda returns whether a value was stored; text that gives no integer leaves ResultsDigits
  // as it was.
  edtResultsDigits->Take([this] {
    const auto value = edtResultsDigits->Integer();
    if (value) CurrentSettings().ResultsDigits = *value;
    return value.has_value();
  });
  edtHoldTime->Take([this] {
    const auto seconds = edtHoldTime->Number();
    // Two failures end in nullopt, text that is no number and seconds that SecondsToStored
    // refuses; either one leaves HoldTime unchanged.
    const auto stored = seconds ? SecondsToStored(*seconds, TimeScaleOf(PageSession().LiveSessionInfo)) : std::nullopt;
    if (stored) CurrentSettings().HoldTime = *stored;
    return stored.has_value();
  });
}

void ResultsPage::Stretch() {
  // The lists reach the bottom of the page through the layout's stretch.
}

// Touches the grid only. Callers add the code to lbxSelected themselves, and only on true, so
// without a grid the list gains no entry for a column that was not made.
bool ResultsPage::AppendColumn(const QString& code) {
  StringGrid* grid = Frame().Main() ? Frame().Main()->ResultsGrid() : nullptr;
  if (!grid) return false;
  const int col = InsertResultColumn(grid->Table(), -1);
  // Row 0 holds the titles, and the title is the code itself; the next Refresh reads it back from
  // there.
  grid->SetCells(col, 0, code);
  GridLayoutChanged(*grid);
  return true;
}

void ResultsPage::addField() {
  QListWidgetItem* item = lbxFields->currentItem();
  // A list can have a selected item without a current one, so the selection serves as the
  // fallback.
  if (!item && !lbxFields->selectedItems().isEmpty()) item = lbxFields->selectedItems().first();
  if (!item) return;
  const QString code = item->text();
  // Leaving here keeps the code on offer, as neither list has been changed yet.
  if (!AppendColumn(code)) return;
  lbxSelected->addItem(code);
  // takeItem hands ownership to the caller, so the item must be deleted here or it leaks.
  delete lbxFields->takeItem(lbxFields->row(item));
}

void ResultsPage::removeField() {
  QListWidgetItem* item = lbxSelected->currentItem();
  if (!item && !lbxSelected->selectedItems().isEmpty()) item = lbxSelected->selectedItems().first();
  if (!item) return;
  const QString code = item->text();
  QStringList available;
  for (int i = 0; i < lbxFields->count(); ++i) available << lbxFields->item(i)->text();
  // The code goes back at the row RemovedCodePlace works out from the editor's code list, unless
  // it is already on offer or no place is returned.
  if (!available.contains(code))
    if (const auto place = RemovedCodePlace(available, code, ResultEditorCodes())) lbxFields->insertItem(*place, code);
  if (StringGrid* grid = Frame().Main() ? Frame().Main()->ResultsGrid() : nullptr) {
    const int col = grid->ColumnByTitle(code);
    // The grid keeps at least one column, the same limit as in RefreshFieldLists.
    if (col >= 0 && grid->ColCount() > 1) {
      DeleteResultColumn(grid->Table(), col);
      GridLayoutChanged(*grid);
    }
  }
  delete lbxSelected->takeItem(lbxSelected->row(item));
}

void ResultsPage::MoveSelected(int step) {
  const int from = lbxSelected->currentRow();
  const int to = from + step;
  // With no current row, from is -1 and nothing moves. In a list of three, moving row 2 down gives
  // 3 and is refused, as is moving row 0 up.
  if (from < 0 || to < 0 || to >= lbxSelected->count()) return;
  // List rows are used directly as grid column numbers, so this relies on both having the same
  // order.
  if (StringGrid* grid = Frame().Main() ? Frame().Main()->ResultsGrid() : nullptr) grid->MoveColumn(from, to);
  QListWidgetItem* item = lbxSelected->takeItem(from);
  // Inserting at the target row is right in both directions, even though the take has shifted the
  // rows: A, B, C with row 0 moved down becomes B, C and then B, A, C.
  lbxSelected->insertItem(to, item);
  // Keeps the moved entry current, so repeated clicks carry the same field further.
  lbxSelected->setCurrentRow(to);
}

// The trimmed text is joined on as typed, so 5 gives the code TOP_5. An empty field only gets the
// focus, without a message.
void ResultsPage::addTopAverageLaptimes() {
  const QString laps = edtTopLaps->text().trimmed();
  if (laps.isEmpty()) {
    edtTopLaps->setFocus();
    return;
  }
  const QString code = QStringLiteral("TOP_") + laps;
  if (AppendColumn(code)) lbxSelected->addItem(code);
}

void ResultsPage::AddCustomField() {
  const QString type = cbxFieldType->currentText();
  // The box is editable, so the type must match a listed prefix exactly; the initial "Select" is
  // not in the list and fails here too.
  if (cbxFieldType->findText(type, Qt::MatchExactly) < 0) {
    cbxFieldType->setFocus();
    Frame().Ui().ShowMessage(QStringLiteral("Select Field Type"));
    return;
  }
  // Only the placeholder is refused, so a section name may also be typed in. BS_ with section T1
  // gives BS_T1.
  if (cbxFieldSection->currentText() == u"Select") {
    cbxFieldSection->setFocus();
    Frame().Ui().ShowMessage(QStringLiteral("Select Section"));
    return;
  }
  const QString code = type + cbxFieldSection->currentText();
  if (AppendColumn(code)) lbxSelected->addItem(code);
}

// The hint is set on the whole list, not on the item, so it has to be renewed at each click; with
// no current item it is cleared.
void ResultsPage::UpdateHint(QListWidget* list) {
  const QListWidgetItem* item = list->currentItem();
  list->setToolTip(item ? ResultCodeHint(item->text()) : QString());
}
