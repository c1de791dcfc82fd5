/*
 * Fills the results table with rows of cars and keeps the status texts beside it current.
 * UpdateScoreboard drives a pass: it selects the display source, has the model prepare the order,
 * and lets the fill method of the chosen sort pick cars and rows for UpdateResultLine. There the
 * titles in row 0 decide what is drawn: Plan resolves a title to a renderer, and the renderer
 * fills the cell. Plans and the pass memo are shared by the rows of one pass and dropped when the
 * next begins. The remaining methods set default columns, measure widths and store the layout.
 */
#include "grids/cells/ResultsGrid.h"

#include <algorithm>
#include <exception>
#include <tuple>
#include <vector>

#include "grids/cells/GridOptions.h"
#include "grids/cells/ResultCells.h"
#include "grids/cells/ResultCodes.h"
#include "model/DebugLog.h"
#include "model/DisplaySource.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Ranking.h"
#include "model/SafetyCar.h"
#include "platform/IniFile.h"

namespace {
const QString kActive = QStringLiteral("Active");
const QString kNoDataFeed = QStringLiteral("NO DATA FEED");
const QString kNotConnected = QStringLiteral("NOT CONNECTED");

// A null result for None is part of the contract: UpdateResultLine then blanks the cell instead of
// leaving old text in it.
ResultRenderer PrefixRenderer(ResultTitleRule rule) {
  switch (rule) {
    case ResultTitleRule::FTime: return ResultColumn_FTimeN;
    case ResultTitleRule::Lap: return ResultColumn_LapN;
    case ResultTitleRule::LRank: return ResultColumn_LRankN;
    case ResultTitleRule::QRank: return ResultColumn_QRankN;
    case ResultTitleRule::Top: return ResultColumn_TopN;
    case ResultTitleRule::Section: return ResultColumn_SectionN;
    case ResultTitleRule::BestLapSection: return ResultColumn_BL;
    case ResultTitleRule::BestLapSectionDelta: return ResultColumn_BLD;
    case ResultTitleRule::BestSection: return ResultColumn_BS;
    case ResultTitleRule::BestSectionDelta: return ResultColumn_BSD;
    case ResultTitleRule::None: break;
  }
  return nullptr;
}

int ColumnByTitleAnyCase(const CellTable& table, const QString& title) {
  for (int col = 0; col < table.ColCount(); ++col)
    if (table.Cell(col, 0).compare(title, Qt::CaseInsensitive) == 0) return col;
  return -1;
}
}  // namespace

// Only the exact run type "R" gets the race set with gaps and pit stops; any other value, an empty
// one included, gets the set built around the fastest time.
QStringList DefaultResultColumns(const QString& runType) {
  if (runType == QLatin1String("R"))
    return {"CK",      "P",   "CLASS", "PIC",    "Nr",  "Name", "Laps",
            "LapTime", "Gap", "Diff",  "Gap2Us", "LSP", "Pits", "Status"};
  return {"CK",      "P",    "CLASS", "PIC", "Nr",     "Name",  "FastTime",
          "LapTime", "Laps", "FL",    "Gap", "Gap2Us", "Proj.", "Status"};
}

QString ResultColumnErrorCaption(int col, int row, const QString& title) {
  return QStringLiteral("Error UpdateResultLine for each column - ") + QString::number(col) + QLatin1Char(':') +
         QString::number(row) + QStringLiteral(" - ") + title + QStringLiteral(" column");
}

// The widest text expected under a title, used for measuring and not for display. An empty result
// tells SizeResultColumns to leave that column's width alone.
QString ResultColumnSample(const QString& title) {
  static const QStringList threeDigits = {"FL", "Laps", "Pits", "LSP", "LSP_MAX", "LSP_LAST", "P2P"};
  if (title == QLatin1String("CK")) return QStringLiteral("X");
  if (title == QLatin1String("P") || title == QLatin1String("St") || title == QLatin1String("PIC"))
    return QStringLiteral("00");
  if (title == QLatin1String("Nr")) return QStringLiteral("XXX");
  if (title == QLatin1String("Name")) return QString(20, u'X');
  if (threeDigits.contains(title)) return QStringLiteral("000");
  if (title == QLatin1String("Tire")) return QStringLiteral("XX");
  if (title == QStringLiteral("\u00B1 FLT") || title == QLatin1String("Gap")) return QStringLiteral("0:00.000");
  if (title == QLatin1String("TOD")) return QStringLiteral("00:00:00.000");
  if (title == QLatin1String("PTS")) return QStringLiteral("0000");
  if (title == QLatin1String("CLASS")) return QStringLiteral("XXXXX");
  return QString();
}

void ResultsGrid::Caption(const QString& text) {
  if (SetCaption) SetCaption(text);
}

ResultsGrid::ResultsGrid(Session& session, CellTable& table)
    : SessionBound(session), Table(table), Options(ResultsGridOptions(CurrentSettings().MainOptions)) {}

// A Row of 1 or more is used as given; zero or less lets the car place itself by its qualifying
// position or its rank. The steps catch their own exceptions, so a failure in one of them is
// reported and the later ones still run.
void ResultsGrid::UpdateResultLine(const TCompetitorInfo& Competitor, int Row) {
  // By reference: a car record is kilobytes, and every row of every pass comes through here.
  const TSessionInfo& session =
      BoundSession().ReplayState.Active ? BoundSession().ReplayState.SessionInfo : BoundSession().LiveSessionInfo;
  int row = Row;
  try {
    if (row <= 0) {
      // A car without a qualifying position goes to the row after the last entry: entries start at
      // 1, so a BestLapOrder of length 21 holds 20 places and gives row 21.
      if (Options.SortByQRank && BoundSession().BestLapOrder.Length() > 1)
        row = Competitor.QualifyingPosition > 0 ? Competitor.QualifyingPosition : BoundSession().BestLapOrder.Length();
      else
        row = Competitor.Rank;
    }
  } catch (const std::exception&) {
    const QString text = QStringLiteral("Error setting p/Rank");
    Caption(text);
    CurrentSettings().DebugLogFile.WriteLine(text);
  }
  // Row 0 holds the codes: a car without a place is not shown rather than written over them.
  if (row < 1) return;

  int nrCol = 2;
  try {
    const int found = ColumnByTitleAnyCase(Table, QStringLiteral("Nr"));
    if (found >= 0) nrCol = found;
  } catch (const std::exception&) {
    const QString text = QStringLiteral("Error setting NrCol");
    Caption(text);
    CurrentSettings().DebugLogFile.WriteLine(text);
  }
  try {
    // The fallback column 2 may lie outside a narrow table, hence the test against the column
    // count. An unchanged number is not written again.
    if (nrCol < Table.ColCount() && Table.Cell(nrCol, row) != Competitor.RegNr)
      SetResultCell(nrCol, row, Competitor.RegNr, &Table);
  } catch (const std::exception&) {
    const QString text = QStringLiteral("Error setting RegNr");
    Caption(text);
    CurrentSettings().DebugLogFile.WriteLine(text);
  }

  // Column and title are declared outside the try block so that the outer handler can still name
  // the cell that failed. The memo is shared by the cells of this row and ends with it.
  int col = 0;
  QString title;
  ResultRowMemo memo;
  try {
    for (col = 0; col < Table.ColCount(); ++col) {
      title = Table.Cell(col, 0);
      ResultCell cell{col, row, Competitor, session, Table, Options, BoundSession()};
      cell.Memo = &memo;
      // Outside a pass passMemo_ may still hold values from the previous one, so a line updated on
      // its own must not be given it.
      if (inPass_) cell.Pass = &passMemo_;
      const ColumnPlan& plan = Plan(col, title, Competitor.Laps);
      // Fixed codes take precedence over prefix and section titles. An exception from one of these
      // renderers reaches the outer handler, which ends the row, whereas the inner handler further
      // down lets the loop go on.
      if (plan.Code >= 0) {
        const ResultRenderer renderer = ResultCodes()[plan.Code].Renderer;
        if (renderer)
          renderer(cell);
        else
          SetResultCell(col, row, QString(), &Table);
        continue;
      }
      // Prefix and section titles: a number that cannot be read, or a renderer that fails, costs
      // this cell only.
      const ResultTitleMatch& match = plan.Match;
      const ResultRenderer renderer = PrefixRenderer(match.Rule);
      cell.N = match.N;
      try {
        if (renderer && match.NumberRead)
          renderer(cell);
        else
          SetResultCell(col, row, QString(), &Table);
      } catch (const std::exception&) {
        SetResultCell(col, row, QString(), &Table);
        const QString text = ResultColumnErrorCaption(col, row, title);
        Caption(text);
        // A failing title would otherwise be logged again for each row and pass; the caption is
        // still set each time.
        if (!failedTitles_.contains(title)) {
          failedTitles_.insert(title);
          LogCaughtFault(text);
        }
      }
    }
  } catch (const std::exception&) {
    Caption(ResultColumnErrorCaption(col, row, title));
  }
}

// Resolves a title once per pass and column instead of once per cell. Outside a pass the result
// goes into scratch_ and is worked out afresh at each call. The returned reference is good only
// until the next call, which may overwrite scratch_ or move the elements of plans_ by resizing.
const ResultsGrid::ColumnPlan& ResultsGrid::Plan(int col, const QString& title, int32_t laps) {
  ColumnPlan* plan = &scratch_;
  if (inPass_) {
    if (col >= static_cast<int>(plans_.size())) plans_.resize(static_cast<size_t>(col) + 1);
    plan = &plans_[static_cast<size_t>(col)];
    // The stored title is compared as well as the column, so a title changed during a pass is
    // resolved again. A PerCar plan keeps its code but repeats the match, because its result
    // depends on the laps of the car being drawn.
    if (plan->Matched && plan->Title == title) {
      if (plan->PerCar) plan->Match = MatchResultTitle(BoundSession(), title, laps);
      return *plan;
    }
  }
  plan->Matched = true;
  plan->Title = title;
  plan->Code = FindResultCode(title);
  // The slot may hold another title's match, so it is reset before the new code is judged; a fixed
  // code then carries no leftover rule.
  plan->Match = ResultTitleMatch();
  plan->PerCar = false;
  if (plan->Code < 0) {
    plan->Match = MatchResultTitle(BoundSession(), title, laps);
    // A Top title with a percent sign is the one kind whose match is treated as varying with the
    // car's laps.
    plan->PerCar = plan->Match.Rule == ResultTitleRule::Top && title.contains(u'%');
  }
  return *plan;
}

void ResultsGrid::ClearLine(int Row) {
  if (Row < 1) return;
  for (int col = 0; col < Table.ColCount(); ++col) SetResultCell(col, Row, QString(), &Table);
}

// Unchecked classes are hidden only while ClassLeaders has more than one element; otherwise the
// filter is ignored and the cars stay visible.
bool ResultsGrid::ClassHidden(const TCompetitorInfo& car) const {
  return BoundSession().ClassLeaders.Length() > 1 && Options.UncheckedClasses.contains(car.ClassName);
}

void ResultsGrid::CountActive(const TCompetitorInfo& car) {
  if (car.Status == kActive) ++ActiveCars;
}

// Shows or withdraws the connection warning in both status texts. It runs before the rows are
// filled, and without a Connection callback a default FeedConnection is judged.
void ResultsGrid::ShowConnectionState() {
  const FeedConnection f = Connection ? Connection() : FeedConnection{};
  const bool quiet = f.PlayEnabled || f.RemoteAbsentOrShown || !f.SocketExists ||
                     (f.SocketConnected && f.IdleCount <= 2) || f.ZidConnected;
  if (quiet) {
    // Only a text carrying one of the two warnings is cleared, so other announcements survive when
    // the feed recovers. The font colour is adjusted to the restored background.
    for (StatusText* status : {&CarsInPit, &AnnouncementsText}) {
      if (status->Text.contains(kNoDataFeed) || status->Text.contains(kNotConnected)) {
        status->Text.clear();
        status->Background = clBtnFace;
        status->FontColor = ContrastColor(ColorToRGB(clBtnFace), ColorToRGB(status->FontColor));
      }
    }
    return;
  }
  const int64_t now = NowSeconds ? NowSeconds() : 0;
  // The background alternates with the clock, yellow on odd seconds and red on even ones. Without
  // a NowSeconds callback the time is 0 and it stays red.
  CarsInPit.Background = (now % 2 != 0) ? clYellow : clRed;
  QString text;
  // Past the quiet test the socket exists and ZidConnected is false. What remains is either a
  // socket that is not connected, or a connected one whose IdleCount has passed 2, which adds
  // address and port to the text.
  if (f.SocketExists && !f.SocketConnected && !f.ZidConnected)
    text = kNotConnected;
  else if (f.SocketExists && !f.ZidConnected)
    text =
        kNoDataFeed + QStringLiteral(" (") + f.Address + QLatin1Char(':') + QString::number(f.Port) + QLatin1Char(')');
  else if (!f.ZidConnected)
    text = kNoDataFeed;
  CarsInPit.Text = text;
  AnnouncementsText.Text = text;
}

namespace {

// The cars of the display order for one pass, each once. The feed writes the order one record at a
// time, so between two records a car that moved up stands in two entries and the car it passed in
// none: then the cars go by the positions their own records gave them, the one holding its entry
// first, and a car left out of every entry is put back at its position. A car no entry holds that
// the order does not miss (the standings never named it, or named it once and placed others since)
// follows the ordered cars in table order: every car of the session has its row. (With "Sort
// Scoreboard" the field was ranked again before the pass.)
std::vector<int32_t> PassOrder(Session& session) {
  std::vector<int32_t> order;
  std::vector<char> seen;
  // Rebuilds the order and the seen marks from the display order and tells whether the two agree.
  // Entry 0 is not a place: entry i should name the car whose Rank is i. A car named twice or
  // standing at another rank makes the order inconsistent, though a pit-lane entry may carry any
  // rank.
  auto collect = [&session, &order, &seen] {
    order.clear();
    seen.assign(static_cast<size_t>(session.DisplayCompetitors.Length()), 0);
    bool consistent = true;
    for (int32_t i = 1; i < session.DisplayOrder.Length(); ++i) {
      const int32_t c = session.DisplayOrder[i].CompetitorIndex;
      if (!session.DisplayCompetitors.InRange(c)) continue;
      if (seen[static_cast<size_t>(c)]) {
        consistent = false;
        continue;
      }
      seen[static_cast<size_t>(c)] = 1;
      const TCompetitorInfo& car = session.DisplayCompetitors[c];
      if (car.Rank != i && !IsPitLaneEntry(car)) consistent = false;
      order.push_back(c);
    }
    return consistent;
  };
  // The cars not listed yet follow in table order (a pit-lane entry only spaces the order).
  const auto appendTheOthers = [&session, &order] {
    std::vector<char> listed(static_cast<size_t>(session.DisplayCompetitors.Length()), 0);
    for (const int32_t c : order) listed[static_cast<size_t>(c)] = 1;
    for (int32_t c = 0; c < session.DisplayCompetitors.Length(); ++c)
      if (!listed[static_cast<size_t>(c)] && !IsPitLaneEntry(session.DisplayCompetitors[c])) order.push_back(c);
    return order;
  };
  if (collect()) return appendTheOthers();

  // Puts back the cars found in no entry, provided their rank lies within the order. Those with a
  // rank outside it are left for appendTheOthers.
  for (int32_t c = 0; c < session.DisplayCompetitors.Length(); ++c) {
    const TCompetitorInfo& car = session.DisplayCompetitors[c];
    if (!seen[static_cast<size_t>(c)] && car.Rank >= 1 && car.Rank < session.DisplayOrder.Length()) order.push_back(c);
  }
  // Sorted by place, then the holder of the entry, then the earlier position. Say B moved up to 2
  // and stands in entries 2 and 3, while C's record still says 2: the keys (2, 0, 1, B) and (2, 1,
  // 2, C) put B ahead of C, and neither is lost.
  std::vector<std::tuple<int64_t, int, size_t, int32_t>> keys;
  keys.reserve(order.size());
  for (size_t at = 0; at < order.size(); ++at) {
    const int32_t c = order[at];
    const TCompetitorInfo& car = session.DisplayCompetitors[c];
    // A car without a rank keeps the place it had in the collected list, counted from 1.
    const int64_t place = car.Rank >= 1 ? car.Rank : static_cast<int64_t>(at) + 1;
    const bool holdsEntry =
        session.DisplayOrder.InRange(car.Rank) && session.DisplayOrder[car.Rank].CompetitorIndex == c;
    keys.emplace_back(place, holdsEntry ? 0 : 1, at, c);
  }
  std::sort(keys.begin(), keys.end());
  order.clear();
  for (const auto& key : keys) order.push_back(std::get<3>(key));
  return appendTheOthers();
}

}  // namespace

// Rows are numbered by a counter and not by rank, so cars left out leave no gap. A pit-lane entry
// is the exception: it uses up a row, which is blanked to space the order.
void ResultsGrid::FillDefaultOrder() {
  // The gains must be complete and sorted before the first row is drawn. A car that started 8th
  // and is now 3rd adds 5; the ascending sort puts the largest gain last.
  if (ColumnByTitleAnyCase(Table, QStringLiteral("Imp")) >= 0) {
    for (int i = 0; i < BoundSession().DisplayCompetitors.Length(); ++i)
      CurrentSettings().PositionsGained.push_back(static_cast<int32_t>(
          BoundSession().DisplayCompetitors[i].StartPosition - BoundSession().DisplayCompetitors[i].Rank));
    std::sort(CurrentSettings().PositionsGained.begin(), CurrentSettings().PositionsGained.end());
  }
  int rows = 0;
  for (const int32_t c : PassOrder(BoundSession())) {
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[c];
    // Counted ahead of the skips below, so ActiveCars includes active cars that get no row.
    CountActive(car);
    if (IsSafetyCar(car) || car.RegNr.startsWith(u'E')) continue;
    if (ClassHidden(car)) continue;
    const int n = ++rows;
    if (!IsPitLaneEntry(car)) {
      try {
        UpdateResultLine(car, n);
      } catch (const std::exception&) {
        Caption(QStringLiteral("Error UpdateResultLine"));
      }
      continue;
    }
    try {
      ClearLine(n);
    } catch (const std::exception&) {
      Caption(QStringLiteral("Error: ClearLine"));
    }
  }
  FillTail(rows);
}

// Cars of ValidLapOrder come first, then the ranked cars whose NTR is 0, in display order. The
// counter is passed by reference so that both groups share one numbering and the caller can hand
// the total to FillTail.
void ResultsGrid::FillByNonTowRank(int& rows) {
  for (int e = 1; e < BoundSession().ValidLapOrder.Length(); ++e) {
    const int32_t c = BoundSession().ValidLapOrder[e].CompetitorIndex;
    if (!BoundSession().DisplayCompetitors.InRange(c)) continue;
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[c];
    CountActive(car);
    if (ClassHidden(car)) continue;
    UpdateResultLine(car, ++rows);
  }
  for (int i = 1; i < BoundSession().DisplayOrder.Length(); ++i) {
    const int32_t c = BoundSession().DisplayOrder[i].CompetitorIndex;
    if (!BoundSession().DisplayCompetitors.InRange(c)) continue;
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[c];
    if (car.NTR != 0 || car.Rank <= 0) continue;
    CountActive(car);
    UpdateResultLine(car, ++rows);
  }
}

void ResultsGrid::FillByQRank(int& rows) {
  for (int e = 1; e < BoundSession().BestLapOrder.Length(); ++e) {
    const int32_t c = BoundSession().BestLapOrder[e].CompetitorIndex;
    if (!BoundSession().DisplayCompetitors.InRange(c)) continue;
    CountActive(BoundSession().DisplayCompetitors[c]);
    if (ClassHidden(BoundSession().DisplayCompetitors[c])) continue;
    const int n = ++rows;
    const int32_t atN = n < BoundSession().BestLapOrder.Length() ? BoundSession().BestLapOrder[n].CompetitorIndex : -1;
    // Row n is drawn only if the car in entry n also carries qualifying position n in its own
    // record; where the two disagree the row is blanked.
    if (BoundSession().DisplayCompetitors.InRange(atN) &&
        BoundSession().DisplayCompetitors[atN].QualifyingPosition == n)
      UpdateResultLine(BoundSession().DisplayCompetitors[atN], n);
    else
      ClearLine(n);
  }
  // Cars without a qualifying position follow below in display order, as long as they have a rank.
  for (int i = 1; i < BoundSession().DisplayOrder.Length(); ++i) {
    const int32_t c = BoundSession().DisplayOrder[i].CompetitorIndex;
    if (!BoundSession().DisplayCompetitors.InRange(c)) continue;
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[c];
    if (car.QualifyingPosition != 0 || car.Rank <= 0) continue;
    CountActive(car);
    UpdateResultLine(car, ++rows);
  }
}

void ResultsGrid::FillTail(int rows) {
  // One row is added for the titles, and the table never has fewer than five. With 2 cars it gets
  // 5 rows, and rows 3 and 4 are cleared of earlier text; with 20 cars it gets 21 and nothing is
  // left to clear.
  Table.SetRowCount(std::max(rows + 1, 5));
  for (int row = rows + 1; row < Table.RowCount(); ++row) {
    try {
      ClearLine(row);
    } catch (const std::exception&) {
      Caption(QStringLiteral("Error: ClearLine 2"));
    }
  }
}

// The order of steps matters: the source is selected before anything reads the display cars, the
// order is prepared before rows are drawn, and ActiveCars is reset before the fill methods count
// into it for the pit text.
void ResultsGrid::UpdateScoreboard() {
  SelectDisplaySource(BoundSession());
  // The qualifying positions and the re-rank of a broken order are model steps taken before the
  // rows are drawn; drawing only reads.
  DisplayOrderRules rules;
  // The two sorts excluded here do not draw by the prepared ranks, so the rules keep their
  // defaults for them. Re-ranking a broken order is asked for only when SortByQRank is off.
  if (!Options.SortByQRankPlus && !Options.SortByNTR) {
    rules.SortByQRank = Options.SortByQRank;
    rules.RankWhenBroken = !Options.SortByQRank && Options.SortScoreboard;
    rules.Hidden = [this](const TCompetitorInfo& car) { return ClassHidden(car); };
  }
  try {
    PrepareDisplayOrder(BoundSession(), rules);
  } catch (const std::exception&) {
    Caption(QStringLiteral("Error ComputeDisplayRanks"));
  }
  // FillDefaultOrder appends to this list, so without the reset the gains of earlier passes would
  // pile up.
  CurrentSettings().PositionsGained.clear();
  ShowConnectionState();
  ActiveCars = 0;
  plans_.clear();
  passMemo_ = ResultPassMemo();
  inPass_ = true;
  // The destructor lowers the flag even when a fill method throws. Otherwise later single-line
  // updates would go on using the plans and memo of a finished pass.
  struct PassEnd {
    bool& flag;
    ~PassEnd() { flag = false; }
  } passEnd{inPass_};

  if (Options.SortByQRankPlus) {
    // Without a chosen lap the option is switched off and this pass draws no rows; the next pass
    // then follows the remaining sort options.
    if (Options.QRankLap < 0) {
      Options.SortByQRankPlus = false;
    } else {
      for (int i = 0; i < BoundSession().DisplayCompetitors.Length(); ++i) {
        const TCompetitorInfo& car = BoundSession().DisplayCompetitors[i];
        // The row is the car's rank for the chosen lap, not a running counter. Cars without that
        // lap or without a rank in it are passed over.
        if (car.QualifyingLaps.InRange(Options.QRankLap) && car.QualifyingLaps[Options.QRankLap].Rank > 0)
          UpdateResultLine(car, car.QualifyingLaps[Options.QRankLap].Rank);
      }
    }
  } else if (Options.SortByNTR) {
    int rows = 0;
    FillByNonTowRank(rows);
    FillTail(rows);
  } else if (Options.SortByQRank) {
    int rows = 0;
    FillByQRank(rows);
    FillTail(rows);
  } else {
    FillDefaultOrder();
  }

  QStringList inPit;
  for (int e = 1; e < BoundSession().PitLaneOrder.Length(); ++e) {
    const int32_t c = BoundSession().PitLaneOrder[e].CompetitorIndex;
    if (!BoundSession().DisplayCompetitors.InRange(c)) continue;
    const QString& number = BoundSession().DisplayCompetitors[c].RegNr;
    // Only numbers of one to four characters that begin with a digit are listed: "12" is shown,
    // "K12" is not.
    if (number.size() >= 1 && number.size() <= 4 && number.at(0).isDigit()) inPit << number;
  }
  if (CarsInPit.Text != kNoDataFeed && CarsInPit.Text != kNotConnected)
    CarsInPit.Text = QStringLiteral("IN PIT: ") + inPit.join(u',') + QStringLiteral(" [") +
                     QString::number(ActiveCars) + QStringLiteral(" cars on track]");

  // Scoreboard windows follow in the same pass; no events are let through in between.
  for (const auto& window : TimingWindows) {
    try {
      // Each window has its own handler, so one that fails does not keep the others from updating;
      // an empty callback is skipped.
      if (window) window();
    } catch (const std::exception&) {
      Caption(QStringLiteral("Error: Update TimingWindow"));
    }
  }
}

// With fromApplication set, the titles are replaced by the default set for the live run type,
// which discards the user's own columns. Otherwise the method just repaints.
void ResultsGrid::RefreshResultsGrid(bool fromApplication) {
  if (fromApplication) {
    const bool race = BoundSession().LiveSessionInfo.RunType == QLatin1String("R");
    const QStringList columns = DefaultResultColumns(BoundSession().LiveSessionInfo.RunType);
    Table.SetColCount(columns.size());
    for (int col = 0; col < columns.size(); ++col) Table.SetCell(col, 0, columns[col]);
    if (StatusGrid) {
      // The caption goes into column 2, so the status grid needs at least three columns first.
      if (StatusGrid->ColCount() < 3) StatusGrid->SetColCount(3);
      StatusGrid->SetCell(2, 0, race ? QStringLiteral("Laps To Go") : QStringLiteral("Time To Go"));
    }
  }
  if (Repaint) Repaint();
}

// The flag withSender also resets the default width and gives hidden columns their width back;
// without it a column of width 0 stays hidden.
void ResultsGrid::SizeResultColumns(bool withSender, const std::function<int(const QString&)>& textWidth,
                                    int textHeight) {
  Table.SetDefaultRowHeight(std::max(1, textHeight + RowSpace));
  if (withSender) {
    QString sample = QStringLiteral("0:00.");
    // The five characters of "0:00." are padded with one zero per digit: ResultsDigits of 3 gives
    // "0:00.000".
    sample = sample.leftJustified(CurrentSettings().ResultsDigits + 5, u'0');
    Table.SetDefaultColWidth(textWidth(sample) + 5);
  }
  for (int col = 0; col < Table.ColCount(); ++col) {
    const QString sample = ResultColumnSample(Table.Cell(col, 0));
    if (sample.isEmpty()) continue;
    if (!withSender && Table.ColWidth(col) == 0) continue;
    Table.SetColWidth(col, textWidth(sample) + 5);
  }
}

// The options are stored under the form's own name, but titles and widths go to the fixed section
// "SessionResults", so forms saving to the same file share one column layout.
void ResultsGrid::SaveResultColumns(IniFile& ini, const QString& formName) const {
  ini.WriteBool(formName, QStringLiteral("mnuResultsShowAsSpeed"), Options.ShowAsSpeed);
  ini.WriteBool(formName, QStringLiteral("mnuFullName"), Options.FullName);
  ini.WriteBool(formName, QStringLiteral("mnuIncludeTowCar"), Options.IncludeTowCar);
  ini.WriteBool(formName, QStringLiteral("mnuSortbyQRank"), Options.SortByQRank);
  ini.WriteBool(formName, QStringLiteral("mnuSortByQRankPlus"), Options.SortByQRankPlus);
  ini.WriteBool(formName, QStringLiteral("mnuSortByNTR"), Options.SortByNTR);
  ini.WriteBool(formName, QStringLiteral("mnuSortScoreboard"), Options.SortScoreboard);
  for (int col = 0; col < Table.ColCount(); ++col) {
    ini.WriteString(QStringLiteral("SessionResults"), QStringLiteral("ColumnTitle_") + QString::number(col),
                    Table.Cell(col, 0));
    ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("ColumnWidth_") + QString::number(col),
                     Table.ColWidth(col));
  }
}
