/*
 * Fills and paints three analysis windows, split times (TF1), trap speeds (TF2) and best laps
 * (TF4), on the shared AnalysisWindow base. A constructor builds its menu, binds checkable items
 * to the bool options of its analysis_ object, then connects clicks, in that order, because the
 * later steps look items up by name. Compute hands the analysis and the binder to RunAnalysis, and
 * the result is read back from the grid's table. StyleOf gathers what is known of one cell, from
 * the table, the session and the options, and leaves the choice of look to AnalysisCellStyleOf.
 * The option structs are the state shared by menu, analysis and painting.
 */
#include "analysis/AnalysisTables.h"

#include <QActionGroup>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "platform/Numbers.h"
#include "platform/FormatSettings.h"
#include "widgets/WindowUi.h"

namespace {

// Finds the displayed car for a number as it stands in a table cell, spaces trimmed. An index
// outside DisplayCompetitors gives null, so callers need no range check of their own. The pointer
// goes into the session's own list: use it at once and don't keep it past a change of that list.
const TCompetitorInfo* DisplayCar(Session& session, const QString& number) {
  const int index = GetCompetitorIndex(session, number.trimmed(), -1, false);
  return index >= 0 && index < session.DisplayCompetitors.Length() ? &session.DisplayCompetitors[index] : nullptr;
}

// Matches the header text exactly, case included: "Pos" is an identity title, "pos" is not. "No"
// counts only when withNo is set, and both callers below pass false; the best-lap window compares
// against a list of its own.
bool IsIdentityTitle(const QString& title, bool withNo) {
  static const QStringList titles{QStringLiteral("Class"), QStringLiteral("Pos"), QStringLiteral("P"),
                                  QStringLiteral("Nr"),    QStringLiteral("PIC"), QStringLiteral("Car"),
                                  QStringLiteral("Driver")};
  return titles.contains(title) || (withNo && title == u"No");
}

// Section columns come in groups of three, with the multiples of three right-aligned: 6 and 9 go
// right, 5, 7 and 8 are centred. Columns 1, 3 and 4 are decided first, since 3 would otherwise
// fall under the multiple-of-three rule. Column 0 goes right and column 2 is centred.
Qt::Alignment AlignmentOf(int col) {
  if (col == 1 || col == 3) return Qt::AlignCenter;
  if (col == 4) return Qt::AlignLeft | Qt::AlignVCenter;
  return col % 3 == 0 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter;
}

// Every checkable item but the ones without a handler runs the option handler.
void ConnectOptions(AnalysisWindow& window, const QStringList& names, const std::function<void(QAction*)>& handler) {
  // A name the menu lacks is skipped silently, so a misspelt one shows up only as an item that
  // does nothing. The lambda holds its own copy of the handler, and with the window as context
  // object Qt drops the connection when the window goes. Qt emits triggered on activation, not on
  // setChecked, so ticking an item from code this way does not run the handler.
  for (const QString& name : names)
    if (QAction* item = window.Item(name))
      QObject::connect(item, &QAction::triggered, &window, [item, handler] { handler(item); });
}

// Each window's option items, bound to its analysis's options (the names the settings file keeps).
const CheckItemBinder<SplitOptions>::Table kSplitItems = {
    {"mnuShowbyDrivers", &SplitOptions::byDrivers},
    {"mnuBestRollingLap", &SplitOptions::rollingLap},
    {"mnuAverageTimes", &SplitOptions::averageTimes},
    {"mnuUseDatabase", &SplitOptions::useDatabase},
    {"mnuShowAll", &SplitOptions::showAll},
    {"mnuExcludeOtherClasses", &SplitOptions::excludeOtherClasses},
    {"mnuCombineQualifying", &SplitOptions::combineQualifying},
    {"mnuVsP1", &SplitOptions::vsP1},
    {"mnuVsCar", &SplitOptions::vsCar},
    {"mnuSortbyIndividualSections", &SplitOptions::individual},
    {"mnuShowSpeed", &SplitOptions::showSpeed},
    {"mnuEngine", &SplitOptions::engine},
    {"mnuHideDeltas", &SplitOptions::hideDeltas},
    {"mnuHideSectionRank", &SplitOptions::hideSectionRank},
    {"mnuHideSectionTimes", &SplitOptions::hideSectionTimes},
    {"mnuIncludeLap", &SplitOptions::includeLap},
    {"mnuIncludeElapsedTime", &SplitOptions::includeElapsed},
    {"mnuIncludeTOD", &SplitOptions::includeTOD},
    {"mnuStandardSections", &SplitOptions::standard},
    {"mnuIntermediateSections", &SplitOptions::intermediate},
    {"mnuLogicalSections", &SplitOptions::logical},
    {"mnuSpeedTraps", &SplitOptions::traps},
    {"mnuPitSections", &SplitOptions::pits},
    {"mnuCustomSections", &SplitOptions::custom},
    {"mnuHeatMap", &SplitOptions::heatMap},
    {"mnuCarColorRows", &SplitOptions::carColorRows},
    {"mnuIgnoreInLapSectionTimes", &SplitOptions::ignoreInLapSectionTimes},
};

// The names must be spelt as in this window's own menu, which differs from the split window's:
// mnuShowByDrivers here, mnuShowbyDrivers there. mnuSortByTime drives sortByTopSpeed, in line with
// its caption rather than its name.
const CheckItemBinder<TrapOptions>::Table kTrapItems = {
    {"mnuShowAll", &TrapOptions::showAll},
    {"mnuShowByDrivers", &TrapOptions::byDrivers},
    {"mnuExcludeOtherClasses", &TrapOptions::excludeOtherClasses},
    {"mnuIncludeInvalidatedLaps", &TrapOptions::includeInvalidated},
    {"mnuShowPitTraps", &TrapOptions::showPitTraps},
    {"mnuSortByTime", &TrapOptions::sortByTopSpeed},
    {"mnuEngine", &TrapOptions::engine},
    {"mnuIncludeLap", &TrapOptions::includeLap},
    {"mnuIncludeElapsedTime", &TrapOptions::includeElapsed},
    {"mnuIncludeTOD", &TrapOptions::includeTOD},
    {"mnuCarColorRows", &TrapOptions::carColorRows},
};

// Trap sections are mnuTrapSpeedSections here and mnuSpeedTraps in the split window, though both
// bind a member called traps. mnuExcludeP2PLaps has no entry, so no option follows it.
const CheckItemBinder<BestLapOptions>::Table kBestLapItems = {
    {"mnuShowAll", &BestLapOptions::showAll},
    {"mnuShowByDrivers", &BestLapOptions::byDrivers},
    {"mnuExcludeOtherClasses", &BestLapOptions::excludeOtherClasses},
    {"mnuCombineQualifying", &BestLapOptions::combineQualifying},
    {"mnuUseDatabase", &BestLapOptions::useDatabase},
    {"mnuShowSpeed", &BestLapOptions::showSpeed},
    {"mnuDeltavsBestSectionTime", &BestLapOptions::deltaVsBest},
    {"mnuEngine", &BestLapOptions::engine},
    {"mnuHideDeltas", &BestLapOptions::hideDeltas},
    {"mnuHideSectionTimes", &BestLapOptions::hideSectionTimes},
    {"mnuHideSectionRank", &BestLapOptions::hideSectionRank},
    {"mnuStandardSections", &BestLapOptions::standard},
    {"mnuIntermediateSections", &BestLapOptions::intermediate},
    {"mnuTrapSpeedSections", &BestLapOptions::traps},
    {"mnuCustomSections", &BestLapOptions::custom},
    {"mnuCarColorRows", &BestLapOptions::carColorRows},
    {"mnuHeatMap", &BestLapOptions::heatMap},
    {"mnuAutosize", &BestLapOptions::autosize},
};

}  // namespace

// ---- TF1: split analysis ----

SplitAnalysisWindow::SplitAnalysisWindow(WindowContext& context)
    : AnalysisWindow(context, QStringLiteral("TF1"), QStringLiteral("F1")), analysis_(context.Session) {
  setWindowTitle(QStringLiteral("F1 -  Split Analysis (Fastest Splits)"));
  resize(641, 265);
  // The menu has to exist before anything below it: the tooltips, the action group, the binding
  // and the connections find their actions by the second string of these rows. Renaming an item
  // therefore means changing the binding table and the connection list too.
  BuildMenu({
      {"Hide Column", "mnuHideColumn", "", false, false},
      {"Show All Columns", "mnuShowAllColumns", "", false, false},
      {"Hide Deltas", "mnuHideDeltas", "", true, false},
      {"Hide Section Rank", "mnuHideSectionRank", "", true, false},
      {"Hide Section Times", "mnuHideSectionTimes", "", true, false},
      {"Include Lap", "mnuIncludeLap", "", true, false},
      {"Include ElapsedTime", "mnuIncludeElapsedTime", "", true, false},
      {"Include TOD", "mnuIncludeTOD", "", true, false},
      {"Engine", "mnuEngine", "", true, true},
      {"-", "N1", "", false, false},
      {"Standard Sections", "mnuStandardSections", "", true, true},
      {"Intermediate Sections", "mnuIntermediateSections", "", true, false},
      {"Logical Sections", "mnuLogicalSections", "", true, false},
      {"Speed Traps", "mnuSpeedTraps", "", true, false},
      {"Pit Sections", "mnuPitSections", "", true, false},
      {"Custom Sections", "mnuCustomSections", "", true, false},
      {"-", "N2", "", false, false},
      {"Show All Competitors", "mnuShowAll", "", true, false},
      {"Show by Drivers", "mnuShowbyDrivers", "", true, false},
      {"Driver Ratings", "mnuRatings", "", false, false},
      {"Exclude Other Classes", "mnuExcludeOtherClasses", "X", true, true},
      {"Classes", "mnuClasses", "", false, false},
      {"-", "N3", "", false, false},
      {"Sort by Individual Sections", "mnuSortbyIndividualSections", "", true, false},
      {"-", "N4", "", false, false},
      {"Vs. Optimal", "mnuVsOptimal", "", true, true},
      {"Vs. P1", "mnuVsP1", "", true, false},
      {"Vs. Car #", "mnuVsCar", "", true, false},
      {"-", "N5", "", false, false},
      {"Average Times", "mnuAverageTimes", "", true, false},
      {"Best Rolling Lap", "mnuBestRollingLap", "", true, false},
      {"Show as Speed", "mnuShowSpeed", "", true, false},
      {"Car Color Rows", "mnuCarColorRows", "", true, false},
      {"Ignore In Lap Section Times", "mnuIgnoreInLapSectionTimes", "", true, false},
      {"Heat Map β", "mnuHeatMap", "", true, false},
      {"Use Database (multisession support)", "mnuUseDatabase", "", true, false},
      {"-", "N6", "", false, false},
      {"Print", "mnuPrint", "Ctrl+P", false, false},
      {"Save CSV", "mnuSaveCSV", "Ctrl+S", false, false},
      {"Copy to Clipboard", "mnuCopytoClipboard", "Ctrl+C", false, false},
      {"Copy Graphic To Clipboard", "mnuCopyGraphicToClipboard", "Ctrl+Shift+C", false, false},
      {"Set Font", "mnuSetFont", "", false, false},
      {"Refresh", "mnuRefresh", "F5", false, false},
      {"Close", "mnuClose", "F1", false, false},
      {"Recalculate", "mnuRecalculate", "", false, false},
      {"Combine Qualifying", "mnuCombineQualifying", "", true, false},
  });
  // The result of Item is used unchecked here and in the connects below, so these names must stay
  // in the menu above.
  Item(QStringLiteral("mnuIgnoreInLapSectionTimes"))
      ->setToolTip(QStringLiteral("Don't use In Lap Section Times for Best Splits"));
  // A QActionGroup is exclusive by default, so ticking one comparison unticks the other two. Only
  // vsP1 and vsCar have options behind them; "Vs. Optimal" is the state in which both are false.
  auto* group = new QActionGroup(this);
  for (const char* name : {"mnuVsOptimal", "mnuVsP1", "mnuVsCar"}) group->addAction(Item(QString::fromLatin1(name)));
  menu_.setDefaultAction(Item(QStringLiteral("mnuVsOptimal")));
  BindOptions(binder_, analysis_.options, kSplitItems);
  // mnuVsOptimal is listed although no option is bound to it: a click must still reach
  // OptionClicked so that leaving the other two comparisons takes effect.
  ConnectOptions(*this,
                 {"mnuHideDeltas",
                  "mnuHideSectionRank",
                  "mnuHideSectionTimes",
                  "mnuIncludeLap",
                  "mnuIncludeElapsedTime",
                  "mnuIncludeTOD",
                  "mnuEngine",
                  "mnuStandardSections",
                  "mnuIntermediateSections",
                  "mnuLogicalSections",
                  "mnuSpeedTraps",
                  "mnuPitSections",
                  "mnuCustomSections",
                  "mnuShowAll",
                  "mnuShowbyDrivers",
                  "mnuExcludeOtherClasses",
                  "mnuSortbyIndividualSections",
                  "mnuVsOptimal",
                  "mnuVsP1",
                  "mnuVsCar",
                  "mnuAverageTimes",
                  "mnuBestRollingLap",
                  "mnuShowSpeed",
                  "mnuCarColorRows",
                  "mnuIgnoreInLapSectionTimes",
                  "mnuHeatMap",
                  "mnuUseDatabase"},
                 [this](QAction* item) { OptionClicked(item); });
  // Clears the three hide options through the binder, not by writing the struct, so that the menu
  // items are told as well. The columns are sized afterwards, because the sizing works from the
  // analysis whose options have just changed.
  connect(Item(QStringLiteral("mnuShowAllColumns")), &QAction::triggered, this, [this] {
    for (bool SplitOptions::*hidden :
         {&SplitOptions::hideDeltas, &SplitOptions::hideSectionTimes, &SplitOptions::hideSectionRank})
      binder_.Set(hidden, false);
    SizeColumnsAndShow(analysis_);
  });
  ConnectSetFont([this] { SizeColumnsAndShow(analysis_); });
  // Section times are worked out again for each displayed car before the ranking, since a rank
  // compares cars and needs all their times in place. The refresh comes last to show both.
  connect(Item(QStringLiteral("mnuRecalculate")), &QAction::triggered, this, [this] {
    for (int c = 0; c < WindowSession().DisplayCompetitors.Length(); ++c)
      UpdateLapSectionTimes(WindowSession(), WindowSession().DisplayCompetitors[c], -1);
    RankSectionTimes(WindowSession());
    RefreshCommand();
  });
  // The tip belongs to the whole grid, so each click replaces the previous hint; an empty hint
  // leaves the grid without a tip.
  connect(grid_, &StringGrid::CellClicked, this, [this](int col, int row) {
    const QString hint = analysis_.HintAt(grid_->Table(), col, row);
    grid_->setToolTip(hint);
  });
  // Progress is shown in the title bar. The callback captures the window, which is sound because
  // analysis_ is a member and is destroyed along with it.
  analysis_.onProgress = [this](const QString& caption) { setWindowTitle(caption); };
  // Standard sections are shown unless custom ones are.
  if (!analysis_.options.custom) binder_.Set(&SplitOptions::standard, true);
  // Runs after the standard option has been settled, so the menu starts out with the enabled
  // states that fit the bound options.
  ApplyDependencies();
}

void SplitAnalysisWindow::Compute(bool rebuild) { RunAnalysis(analysis_, binder_, rebuild); }

// Greys out what cannot be combined with the by-driver view. With byDrivers on and the database
// off, rolling lap, Vs. P1 and average times are all disabled; turning the database on frees
// average times alone. Only the enabled state changes: an option already set keeps its value while
// its item is grey.
void SplitAnalysisWindow::ApplyDependencies() {
  const SplitOptions& o = analysis_.options;
  binder_.Item(&SplitOptions::rollingLap)->setEnabled(!o.byDrivers);
  binder_.Item(&SplitOptions::vsP1)->setEnabled(!o.byDrivers);
  binder_.Item(&SplitOptions::averageTimes)->setEnabled(!o.byDrivers || o.useDatabase);
}

// Settles what follows from a click before the base class handles it. By then the compare car, the
// mutually exclusive options and the averaging amount must have their final values, so new side
// effects belong above the closing call. The reference o sees changes made through the binder on
// the way.
void SplitAnalysisWindow::OptionClicked(QAction* item) {
  const SplitOptions& o = analysis_.options;
  // Identifies the clicked item by the option it is bound to, not by name. A null item matches
  // nothing, so the method can run without a particular click.
  const auto clicked = [this, item](bool SplitOptions::*member) { return item && item == binder_.Item(member); };
  if (clicked(&SplitOptions::vsCar) && o.vsCar) {
    // The team's own car is the first proposal. It is stored before the prompt, so it remains the
    // car to compare with even when the box is cancelled; a typed number is taken only on
    // confirmation.
    if (analysis_.compareCarNumber.isEmpty()) analysis_.compareCarNumber = WindowSession().TeamCarInfo.RegNr;
    QString number = analysis_.compareCarNumber;
    if (context_.Ui.InputBox(QStringLiteral("Compare vs Specific Car"), QStringLiteral("Enter Car to compare with"),
                             number))
      analysis_.compareCarNumber = number.trimmed();
  }
  // Can run before the exclusions below because it reads only byDrivers and useDatabase, which
  // those steps leave alone.
  ApplyDependencies();
  // Written on each option click, and ahead of the loop below: UpdateLapSectionTimes gets no such
  // flag as an argument, so the shared setting has to be current before the times are worked out
  // again.
  CurrentSettings().IgnoreInLapSectionTimes = o.ignoreInLapSectionTimes;
  if (clicked(&SplitOptions::ignoreInLapSectionTimes))
    for (int c = 0; c < WindowSession().DisplayCompetitors.Length(); ++c)
      UpdateLapSectionTimes(WindowSession(), WindowSession().DisplayCompetitors[c], -1);
  // Rolling lap and average times exclude each other. Turning one on clears the other; turning one
  // off leaves the other as it is.
  if (clicked(&SplitOptions::rollingLap) && o.rollingLap) binder_.Set(&SplitOptions::averageTimes, false);
  if (clicked(&SplitOptions::averageTimes) && o.averageTimes) {
    binder_.Set(&SplitOptions::rollingLap, false);
    const double n = analysis_.averageAmount;
    // The amount has two meanings: above 0 and up to 1 it is a share of the section times,
    // otherwise a count. So 0.25 is offered as "25%", 5 as "5", and exactly 1 as "100%".
    QString text = n > 0 && n <= 1 ? QString::number(Round(n * 100)) + u'%' : QString::number(Round(n));
    if (context_.Ui.InputBox(QStringLiteral("Average Section Times"),
                             QStringLiteral("Number of top section times to use (or %)."), text)) {
      // A percent sign anywhere in the text makes the entry a share, and the signs are removed
      // before parsing: "25%" is stored as 0.25, "5" as 5.
      const bool percent = text.contains(u'%');
      QString number = text;
      number.remove(u'%');
      double value = 0;
      // The system's decimal separator is tried first, then a point, so on a comma system both
      // "12,5%" and "12.5%" can give 0.125. Text that parses neither way leaves the former amount
      // in place.
      if (TryTextToFloat(number.trimmed(), DecimalSeparator(), value) || TryTextToFloat(number.trimmed(), u'.', value))
        analysis_.averageAmount = percent ? value / 100.0 : value;
    }
    // A negative amount switches averaging off and puts the amount back to 1: entering "-5" leaves
    // averageTimes cleared, and the next prompt does not start from a negative number. Zero passes
    // this test. Cancelling the box keeps both the old amount and the option.
    if (analysis_.averageAmount < 0) {
      analysis_.averageAmount = 1;
      binder_.Set(&SplitOptions::averageTimes, false);
    }
  }
  // Called again here because averageTimes may just have changed, by the click itself or by the
  // exclusions above, and the visibility of the include items depends on it.
  MenuPopup();
  AnalysisWindow::OptionClicked(item);
}

// The ratings submenu may not exist, hence the check; it is offered only in the by-driver view.
// Lap, elapsed time and time of day are hidden while averages are shown. Hiding an item does not
// clear its option.
void SplitAnalysisWindow::MenuPopup() {
  AnalysisWindow::MenuPopup();
  if (ratingsMenu_) ratingsMenu_->menuAction()->setVisible(analysis_.options.byDrivers);
  for (bool SplitOptions::*include :
       {&SplitOptions::includeLap, &SplitOptions::includeElapsed, &SplitOptions::includeTOD})
    binder_.Item(include)->setVisible(!analysis_.options.averageTimes);
}

// Collects the facts about one cell from the table as it now stands; nothing is kept between
// calls. This is the only one of the three windows that passes the cell's text along.
AnalysisCellStyle SplitAnalysisWindow::StyleOf(int col, int row) const {
  const CellTable& table = grid_->Table();
  AnalysisCellInput in;
  in.col = col;
  in.row = row;
  in.title = table.Cell(col, 0);
  in.text = table.Cell(col, row);
  // The analysis is asked with both column and row, so the car may differ from cell to cell within
  // a row. The other two windows read the number from column 2 of the row instead.
  in.carNumber = analysis_.CarNumberAt(table, col, row);
  in.car = DisplayCar(WindowSession(), in.carNumber);
  in.identityColumn = IsIdentityTitle(in.title, false);
  in.carColorRows = analysis_.options.carColorRows;
  in.fontColor = grid_->FontColor();
  in.alignment = AlignmentOf(col);
  // The centred and left-aligned leading columns are never looked up as session bests or heat
  // cells; those two fields keep their initial values there.
  if (col != 1 && col != 3 && col != 4) {
    in.sessionBest = analysis_.SessionBestCell(table, col, row);
    in.heat = analysis_.HeatColor(table, col, row);
  }
  return AnalysisCellStyleOf(WindowSession(), in);
}

// ---- TF2: trap speeds ----

TrapSpeedWindow::TrapSpeedWindow(WindowContext& context)
    : AnalysisWindow(context, QStringLiteral("TF2"), QStringLiteral("F2")), analysis_(context.Session) {
  setWindowTitle(QStringLiteral("F2 - TrapSpeeds"));
  // As in the split window, the rows come before the tooltip, binding and connections that look up
  // their names.
  BuildMenu({
      {"Print", "mnuPrint", "Ctrl+P", false, false},
      {"Save CSV", "mnuSaveCSV", "Ctrl+S", false, false},
      {"Copy to Clipboard", "mnuCopytoClipboard", "Ctrl+C", false, false},
      {"Copy Image To Clipboard", "mnuCopyImageToClipboard", "Ctrl+Shift+C", false, false},
      {"Close", "mnuClose", "F2", false, false},
      {"Refresh", "mnuRefresh", "F5", false, false},
      {"Show Pit Traps", "mnuShowPitTraps", "", true, false},
      {"Show All", "mnuShowAll", "", true, false},
      {"Show By Drivers", "mnuShowByDrivers", "", true, false},
      {"-", "N1", "", false, false},
      {"Include Lap", "mnuIncludeLap", "", true, false},
      {"Include ElapsedTime", "mnuIncludeElapsedTime", "", true, false},
      {"Include TOD", "mnuIncludeTOD", "", true, false},
      {"Engine", "mnuEngine", "", true, true},
      {"Driver Ratings", "mnuRatings", "", false, false},
      {"-", "N2", "", false, false},
      {"Car Color Rows", "mnuCarColorRows", "", true, false},
      {"Exclude Other Classes", "mnuExcludeOtherClasses", "", true, true},
      {"Classes", "mnuClasses", "", false, false},
      {"Set Font", "mnuSetFont", "", false, false},
      {"Sort By Top Speed", "mnuSortByTime", "", true, false},
      {"Include Invalidated Laps", "mnuIncludeInvalidatedLaps", "", true, false},
  });
  grid_->setToolTip(QStringLiteral("Fastest Trap Speeds in Session"));
  analysis_.ratings.keepsChecks = false;
  Item(QStringLiteral("mnuIncludeInvalidatedLaps"))->setToolTip(QStringLiteral("Include Red Laps"));
  BindOptions(binder_, analysis_.options, kTrapItems);
  ConnectOptions(
      *this,
      {"mnuShowPitTraps", "mnuShowAll", "mnuShowByDrivers", "mnuIncludeLap", "mnuIncludeElapsedTime", "mnuIncludeTOD",
       "mnuEngine", "mnuCarColorRows", "mnuExcludeOtherClasses", "mnuSortByTime", "mnuIncludeInvalidatedLaps"},
      [this](QAction* item) { OptionClicked(item); });
  // The dialog starts from the grid's present font and hands its choice back in the same variable;
  // cancelling leaves the grid untouched. Unlike the other two windows, this one follows a new
  // font with a full refresh rather than only sizing the columns.
  connect(Item(QStringLiteral("mnuSetFont")), &QAction::triggered, this, [this] {
    QFont font = grid_->font();
    if (!context_.Ui.ChooseFont(font)) return;
    grid_->SetFont(font);
    RefreshCommand();
  });
}

void TrapSpeedWindow::Compute(bool rebuild) { RunAnalysis(analysis_, binder_, rebuild); }

// Clears the option through the binder, so that the menu does not go on claiming top-speed order
// once another sort has been applied.
void TrapSpeedWindow::AfterSort() { binder_.Set(&TrapOptions::sortByTopSpeed, false); }

void TrapSpeedWindow::MenuPopup() {
  AnalysisWindow::MenuPopup();
  if (ratingsMenu_) ratingsMenu_->menuAction()->setVisible(analysis_.options.byDrivers);
}

// The car number is taken from column 2, trimmed because it is used as a lookup key. Session bests
// are looked up from column 5 on, past the leading columns, and no heat colour is set, as the trap
// options have none.
AnalysisCellStyle TrapSpeedWindow::StyleOf(int col, int row) const {
  const CellTable& table = grid_->Table();
  AnalysisCellInput in;
  in.col = col;
  in.row = row;
  in.title = table.Cell(col, 0);
  in.carNumber = table.Cell(2, row).trimmed();
  in.car = DisplayCar(WindowSession(), in.carNumber);
  in.identityColumn = IsIdentityTitle(in.title, false);
  in.carColorRows = analysis_.options.carColorRows;
  in.fontColor = grid_->FontColor();
  in.alignment = AlignmentOf(col);
  if (col > 4) in.sessionBest = analysis_.SessionBestCell(table, col, row);
  return AnalysisCellStyleOf(WindowSession(), in);
}

// ---- TF4: best-lap analysis ----

BestLapWindow::BestLapWindow(WindowContext& context)
    : AnalysisWindow(context, QStringLiteral("TF4"), QStringLiteral("F4")), analysis_(context.Session) {
  setWindowTitle(QStringLiteral("F4 -  Split Analysis (Fastest Laps)"));
  BuildMenu({
      {"Hide Column", "mnuHideColumn", "", false, false},
      {"Show All Columns", "mnuShowAllColumns", "", false, false},
      {"Hide Deltas", "mnuHideDeltas", "", true, false},
      {"Hide Section Times", "mnuHideSectionTimes", "", true, false},
      {"Hide Section Rank", "mnuHideSectionRank", "", true, false},
      {"Show As Speed", "mnuShowSpeed", "", true, false},
      {"Standard Sections", "mnuStandardSections", "", true, true},
      {"Intermediate Sections", "mnuIntermediateSections", "", true, false},
      {"Trap Speed Sections", "mnuTrapSpeedSections", "", true, false},
      {"Custom Sections", "mnuCustomSections", "", true, false},
      {"Engine", "mnuEngine", "", true, false},
      {"-", "N1", "", false, false},
      {"Show All Cars", "mnuShowAll", "", true, false},
      {"Show By Drivers", "mnuShowByDrivers", "", true, false},
      {"Driver Ratings", "mnuRatings", "", false, false},
      {"Refresh", "mnuRefresh", "F5", false, false},
      {"Autosize", "mnuAutosize", "", true, false},
      {"Delta vs Best SectionTime", "mnuDeltavsBestSectionTime", "", true, false},
      {"Car Color Rows", "mnuCarColorRows", "", true, false},
      {"Exclude Other Classes", "mnuExcludeOtherClasses", "", true, true},
      {"Classes", "mnuClasses", "", false, false},
      {"Set Font", "mnuSetFont", "", false, false},
      {"Invalidate Fast Lap", "mnuInvalidateFastLap", "", false, false},
      {"Reset Invalidated Laps", "mnuResetInvalidatedLaps", "", false, false},
      {"Exclude P2P Laps", "mnuExcludeP2PLaps", "", true, false},
      {"Heat Map β", "mnuHeatMap", "", true, false},
      {"Print", "mnuPrint", "Ctrl+P", false, false},
      {"Save CSV", "mnuSaveCSV", "Ctrl+S", false, false},
      {"Copy to Clipboard", "mnuCopytoClipboard", "Ctrl+C", false, false},
      {"Copy Graphic To ClipBoard", "mnuCopyGraphicToClipBoard", "Ctrl+Shift+C", false, false},
      {"Close", "mnuClose", "F4", false, false},
      {"Use Database (MultiSession)", "mnuUseDatabase", "", true, false},
      {"Combine Qualifying", "mnuCombineQualifying", "", true, false},
  });
  grid_->setToolTip(QStringLiteral("Section times for fastest laptime in session"));
  // The item stays in the menu but out of reach, hidden and disabled; it has neither a bound
  // option nor a handler.
  Item(QStringLiteral("mnuExcludeP2PLaps"))->setVisible(false);
  Item(QStringLiteral("mnuExcludeP2PLaps"))->setEnabled(false);
  BindOptions(binder_, analysis_.options, kBestLapItems);
  ConnectOptions(*this,
                 {"mnuHideDeltas", "mnuHideSectionTimes", "mnuHideSectionRank", "mnuShowSpeed", "mnuStandardSections",
                  "mnuIntermediateSections", "mnuTrapSpeedSections", "mnuCustomSections", "mnuEngine", "mnuShowAll",
                  "mnuShowByDrivers", "mnuAutosize", "mnuDeltavsBestSectionTime", "mnuCarColorRows",
                  "mnuExcludeOtherClasses", "mnuHeatMap", "mnuUseDatabase"},
                 [this](QAction* item) { OptionClicked(item); });
  // Only sizes the columns again. The three hide options keep their values here, whereas the split
  // window clears them first.
  connect(Item(QStringLiteral("mnuShowAllColumns")), &QAction::triggered, this,
          [this] { SizeColumnsAndShow(analysis_); });
  ConnectSetFont([this] { SizeColumnsAndShow(analysis_); });
  connect(Item(QStringLiteral("mnuInvalidateFastLap")), &QAction::triggered, this, [this] { InvalidateFastLap(); });
  connect(Item(QStringLiteral("mnuResetInvalidatedLaps")), &QAction::triggered, this,
          [this] { ResetInvalidatedLaps(); });
  // Comes after the binding, as it reads the bound options and sets one through the binder: with
  // custom sections off, standard sections are turned on.
  if (!analysis_.options.custom) binder_.Set(&BestLapOptions::standard, true);
  // Without tracking, Qt reports mouse moves only while a button is held, and plain hovering would
  // not reach MouseOver.
  grid_->setMouseTracking(true);
  connect(grid_, &StringGrid::CellEntered, this, [this](int col, int row) { MouseOver(col, row); });
}

// Keeps the columns up to and including Driver fixed while the mouse is over the data, and
// releases all but the first when it enters the header near them. The reach is counted from the
// present number: with Driver in column 4, five are fixed and header columns 0 to 6 release them;
// once one is fixed, only 0 to 2 hold it there. Entering another cell fixes the five again.
void BestLapWindow::MouseOver(int col, int row) {
  if (row == 0 && col <= grid_->FixedCols() + 1) {
    grid_->SetFixedCols(1);
  } else if (grid_->FixedCols() == 1) {
    const int driver = grid_->ColumnByTitle(QStringLiteral("Driver"));
    // Needs a Driver column and at least one column after it, so that something is left to scroll.
    // With Driver as column 4 of 5, the test 5 < 5 fails and one column stays fixed.
    if (driver >= 0 && driver + 1 < grid_->ColCount()) grid_->SetFixedCols(driver + 1);
  }
}

void BestLapWindow::Compute(bool rebuild) {
  RunAnalysis(analysis_, binder_, rebuild);
  // The widths follow the options on every fill, the table's definition or not.
  if (!rebuild) analysis_.SizeColumns(grid_->Table(), Measure());
  // Has to follow the sizing, because it adds up the column widths just set.
  Autosize();
}

// Writes the table again from what the analysis already holds, without going through RunAnalysis;
// the window size is then fitted to the new widths and row count.
void BestLapWindow::Refill() {
  analysis_.Fill(grid_->Table(), Measure());
  Autosize();
}

// Fits the window to its grid, only with the option on and only as a top-level window; placed
// inside another widget, its size is left to that parent. Rows count at the default height, and 20
// pixels are added each way: columns of 40, 60 and 100 with 11 rows of 20 give 220 by 240.
void BestLapWindow::Autosize() {
  if (!analysis_.options.autosize || !isWindow()) return;
  int width = 0;
  for (int c = 0; c < grid_->ColCount(); ++c) width += grid_->Table().ColWidth(c);
  int height = 0;
  for (int r = 0; r < grid_->RowCount(); ++r) height += grid_->DefaultRowHeight();
  resize(width + 20, height + 20);
}

void BestLapWindow::MenuPopup() {
  AnalysisWindow::MenuPopup();
  if (ratingsMenu_) ratingsMenu_->menuAction()->setVisible(analysis_.options.byDrivers);
}

// Lends the analysis this window's dialogs, so it can ask and report without knowing a widget. The
// callbacks capture the window and must not be kept beyond its life.
BestLapAnalysis::Prompts BestLapWindow::Prompts() {
  BestLapAnalysis::Prompts prompts;
  prompts.askNumber = [this](QString& number) {
    return context_.Ui.InputBox(QStringLiteral("Invalidate Lap"), QStringLiteral("Enter Car Number of Competitor"),
                                number);
  };
  prompts.confirm = [this](const QString& question) { return context_.Ui.Confirm(question); };
  prompts.message = [this](const QString& text) { context_.Ui.ShowMessage(text); };
  return prompts;
}

// Acts on the car in the row last recorded for the mouse; row 0 holds the titles, so anything
// below 1 means there is no car to act on.
void BestLapWindow::InvalidateFastLap() {
  if (mouseRow_ < 1) return;
  BestLapAnalysis::Prompts prompts = Prompts();
  // The window shows the new fast lap before the message tells of it.
  std::vector<QString> messages;
  // Replaces the dialog with a collector for the length of the call. It holds the local list by
  // reference, which is fine as long as the analysis does not keep the prompts after returning.
  prompts.message = [&messages](const QString& text) { messages.push_back(text); };
  if (analysis_.InvalidateFastLap(grid_->Cells(2, mouseRow_).trimmed(), prompts)) Recalculate(false);
  // Runs whatever the analysis returned, so messages given without a change to the laps are shown
  // too.
  for (const QString& text : messages) context_.Ui.ShowMessage(text);
}

// Uses the prompts as they are: here messages appear while the analysis is still working, before
// the table is calculated again. The recalculation happens only when the analysis returns true.
void BestLapWindow::ResetInvalidatedLaps() {
  if (mouseRow_ < 1) return;
  if (analysis_.ResetInvalidatedLaps(grid_->Cells(2, mouseRow_).trimmed(), Prompts())) Recalculate(false);
}

AnalysisCellStyle BestLapWindow::StyleOf(int col, int row) const {
  const CellTable& table = grid_->Table();
  AnalysisCellInput in;
  in.col = col;
  in.row = row;
  in.title = table.Cell(col, 0);
  in.carNumber = table.Cell(2, row).trimmed();
  in.car = DisplayCar(WindowSession(), in.carNumber);
  // This window has its own set of identity titles: "No" belongs to it, while "Pos", "Nr", "PIC"
  // and "Car" from the shared list do not.
  in.identityColumn = in.title == u"Class" || in.title == u"P" || in.title == u"No" || in.title == u"Driver";
  in.carColorRows = analysis_.options.carColorRows;
  in.fontColor = grid_->FontColor();
  if (col == 1 || col == 3) {
    in.alignment = Qt::AlignCenter;
  } else if (col == 4) {
    in.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  } else if (!analysis_.SectionLayout()) {
    in.alignment = Qt::AlignRight | Qt::AlignVCenter;
  } else {
    // Reached only in the section layout, and not by columns 1, 3 and 4, so the leading columns
    // and the plain layout get neither session-best marking nor a heat colour.
    in.sessionBest = analysis_.SessionBestCell(table, col, row);
    in.heat = analysis_.HeatColor(table, col, row);
    // The three titles are centred unless they fall on a multiple of three: "TOD" in column 7 is
    // centred, in column 9 it goes right like the other cells of this branch.
    const bool centred = col % 3 != 0 && (in.title == u"ElapsedTime" || in.title == u"TOD" || in.title == u"Tow");
    in.alignment = centred ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter;
  }
  return AnalysisCellStyleOf(WindowSession(), in);
}
