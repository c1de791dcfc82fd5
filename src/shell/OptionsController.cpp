// Option toggles: the one handler after every option item, the setting prompts, colours and fonts.

#include "shell/OptionsController.h"

#include <QAction>
#include <QColor>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <utility>

#include "feeds/InputDrain.h"
#include "feeds/SessionHost.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RunDescription.h"
#include "grids/ResultsGridInteraction.h"
#include "model/BestLaps.h"
#include "model/GridSettings.h"
#include "model/ModelSettings.h"
#include "model/OverdueCars.h"
#include "model/SectionTimes.h"
#include "model/Session.h"
#include "platform/IniFile.h"
#include "shell/ClassFilterMenus.h"
#include "shell/MainHooks.h"
#include "shell/MainMenus.h"
#include "shell/MainSettingsStore.h"
#include "shell/ShellUi.h"
#include "shell/TeamCarPicker.h"
#include "utils/ProgramLocation.h"
#include "widgets/DataGrid.h"
#include "widgets/DockSite.h"
#include "widgets/SetupPorts.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"

namespace {

// Items whose click runs the shared option handler.
const char* const kOptionItems[] = {
    "mnuMergePitLane", "mnuMetric", "mnuHideInactive", "mnuShowMinutes", "mnuSectionRankByPercent",
    "mnuUseAlternateSectionNames", "mnuUpdateLineChart", "mnuExcludeOtherClasses", "mnuUseIndividualMaxLaps",
    "mnuSortbyQRank", "mnuTowFilter", "mnuResetFlagTimesonFirstFlag", "mnuUseThread", "mnuAutoTemplate",
    "mnuDisableDocking", "mnuHideAnnouncements", "mnuSessionTime", "mnuGridborders", "mnuFlipwithTrackMap",
    "mnuDeltaPercentage", "mnuHideDeltas", "mnuOnlyDeltas", "mnuvsCarBestLap", "mnuVsCarBestSplits", "mnuLogTelemetry",
    "mnuResetonNewSession", "mnuGap2UsLaps", "mnuGap2UsCompareElapsedTime", "mnuGap2UsCalculateLaptimes",
    // Read where they are used (the grids' painting and columns, the status panel, Save CSV); the
    // handler refreshes the views so that a click shows at once.
    "mnuUseSystemClock", "mnuTimeDistanceRace", "mnuDistanceRace", "mnuTimedRace", "mnuShadeRows", "mnuCarColorRows",
    "mnuHeatMap", "mnuLiveGapOnTrack", "mnuBasicCSV", "mnuResultsShowAsSpeed", "mnuFullName", "mnuIncludeTowCar",
    "mnuSortByNTR", "mnuSortScoreboard", "mnuLTR_AverageLap", "mnuLTR_BestLap", "mnuLTR_LastLap", "mnuLTR_P1AverageLap",
    "mnuLTR_P1BestLap", "mnuLTR_P1LastLap"};

}  // namespace

// Only stores what it is given; no menu item responds until Wire has run. The panels, menus and
// grids are borrowed and must outlive the controller. The two colours come in as references to the
// owner's variables, so that a picked colour reaches them.
OptionsController::OptionsController(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows,
                                     MainGrids& grids, SessionHost& host, TeamCarPicker& teamCar,
                                     ClassFilterMenus& classMenus, int32_t& flashColor, int32_t& announcementColor,
                                     Panels panels, Hooks hooks)
    : session_(session),
      ui_(ui),
      menus_(menus),
      windows_(windows),
      grids_(grids),
      host_(host),
      teamCar_(teamCar),
      classMenus_(classMenus),
      flashColor_(flashColor),
      announcementColor_(announcementColor),
      panels_(panels),
      hooks_(std::move(hooks)) {}

// Call this once, after the menus are built. A second call would connect the items again, and one
// click would then run its handler twice. The context object ends the connections when it is
// destroyed, but the handlers use this controller, so it has to be there as long as clicks can
// arrive.
void OptionsController::Wire(QObject* context) {
  for (const char* name : kOptionItems)
    if (QAction* item = menus_.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, context, [this, item] { toggleMenuItem(item); });
  const auto on = [this, context](const char* name, auto handler) {
    if (QAction* item = menus_.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, context, handler);
  };
  // The item is passed along as the sender. In setSortByQRankPlus that decides whether the user is
  // asked for a lap; a null sender means no prompt.
  on("mnuSetTeamCar", [this] { setTeamCar(menus_.Item(QStringLiteral("mnuSetTeamCar"))); });
  on("mnuFindCar", [this] { teamCar_.FindCar(); });
  on("mnuHideAllCars", [this] { teamCar_.HideAllCars(); });
  on("mnuSortByQRankPlus", [this] { setSortByQRankPlus(menus_.Item(QStringLiteral("mnuSortByQRankPlus"))); });
  on("mnuSetLapFactor", [this] { SetLapFactor(); });
  on("mnuSetTODoffset", [this] { SetTODoffset(); });
  on("mnuSessionType", [this] { SetSessionType(); });
  const std::pair<const char*, MainChoice> choices[] = {{"mnuTitleColor", MainChoice::TitleColor},
                                                        {"mnuSessionBestColor", MainChoice::SessionBestColor},
                                                        {"mnuPersonalBestColor", MainChoice::PersonalBestColor},
                                                        {"mnuTeamCarColor", MainChoice::TeamCarColor},
                                                        {"mnuHighlightColor", MainChoice::HighlightColor},
                                                        {"mnuShadeColor", MainChoice::ShadeColor},
                                                        {"mnuLappedCarColor", MainChoice::LappedCarColor},
                                                        {"mnuFlashColor", MainChoice::FlashColor},
                                                        {"mnuAnnouncementColor", MainChoice::AnnouncementColor},
                                                        {"mnuResultsFont", MainChoice::ResultsFont},
                                                        {"mnuLiveSectionsFont", MainChoice::LiveSectionsFont},
                                                        {"mnuAnnouncementFont", MainChoice::AnnouncementFont}};
  // The capture is written as choice = choice because a structured binding cannot be captured by
  // its bare name before C++20.
  for (const auto& [name, choice] : choices) on(name, [this, choice = choice] { Choose(choice); });
  on("mnuResetFonts", [this] { ResetFonts(); });
  // Dark Theme is applied and written at once, so a crash does not lose it.
  on("mnuDarkTheme", [this] {
    // Must come before the writing: applying the theme changes the application and shade colours,
    // and the lines below save those new values.
    hooks_.applyTheme(menus_.Options().DarkTheme);
    // If the file cannot be written, the user is told and the theme stays applied for this run.
    try {
      IniFile ini(MainSettingsStore::SaveFile());
      ini.WriteInteger(QStringLiteral("Colors"), QStringLiteral("Application"), hooks_.applicationColor());
      ini.WriteInteger(QStringLiteral("Colors"), QStringLiteral("Shaded"), CurrentSettings().ShadeColor);
      ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuDarkTheme"), menus_.Options().DarkTheme);
      ini.UpdateFile();
    } catch (const std::exception& error) {
      ui_.ShowMessage(QString::fromUtf8(error.what()));
    }
  });
  // The class list is filled each time one of these popups opens, so it shows the classes known at
  // that moment and not those at start.
  for (const char* popup : {"popResults", "ppmLiveSections"})
    if (QMenu* menu = menus_.Menu(QString::fromLatin1(popup)))
      QObject::connect(menu, &QMenu::aboutToShow, context, [this, menu] { classMenus_.FillClassesSubMenu(menu); });
  // The live sections popup remembers the cell it was opened on, for Hide Competitor.
  panels_.liveSections.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&panels_.liveSections, &QWidget::customContextMenuRequested, context, [this](const QPoint& at) {
    int col = -1, row = -1;
    panels_.liveSections.MouseToCell(at, col, row);
    liveSectionsRow_ = row;
    // The car number is taken only from a cell under the title "Nr" and below the title row; a
    // click elsewhere stores an empty string. The row is kept in either case, and Hide Competitor
    // receives both.
    liveSectionsNr_ = col >= 0 && row >= 1 && panels_.liveSections.Cells(col, 0) == u"Nr"
                          ? panels_.liveSections.Cells(col, row)
                          : QString();
    if (QMenu* popup = menus_.Menu(QStringLiteral("ppmLiveSections")))
      popup->popup(panels_.liveSections.viewport()->mapToGlobal(at));
  });
  on("mnuHideCompetitor", [this] { teamCar_.HideCompetitor(liveSectionsRow_, liveSectionsNr_); });
}

void OptionsController::setTeamCar(QObject* sender) {
  teamCar_.ChooseTeamCars(sender);
  // The splits panel's team-car rows follow the list.
  hooks_.splitsResize();
  hooks_.refreshWindows();
}

// Brings the program in line with the option flags. With a menu item as sender it also does that
// item's own work, recalculates and redraws. With a null sender no item matches and the
// recalculation is skipped, which suits a call that only applies flags already set.
void OptionsController::toggleMenuItem(QObject* sender) {
  const auto is = [this, sender](const char* name) {
    return sender && sender == menus_.Item(QString::fromLatin1(name));
  };
  if (is("mnuvsCarBestLap") || is("mnuVsCarBestSplits")) {
    // Offers the car compared with last time or, if there is none yet, the team car.
    QString car = CompareCar.isEmpty() ? CurrentSettings().MainOptions.TeamCar() : CompareCar;
    ui_.InputBox(QStringLiteral("Compare vs Specific Car"), QStringLiteral("Enter Car to compare with"), car);
    CompareCar = car;
    // A click on a checkable item flips it, so clicking one that was on would turn it off.
    // Checking it again here makes a second click a way to change the car while the comparison
    // stays on.
    static_cast<QAction*>(sender)->setChecked(true);
  }
  // Automatic choice and a fixed template kind exclude each other, so all the kinds are cleared
  // when this item is clicked.
  if (is("mnuAutoTemplate"))
    for (const auto kind : kTemplateKinds) menus_.Options().Set(kind, false);
  // 5: the flags (the model reads the options where it uses them; the session record stores two,
  // through the session host as in teskaro-headless); the class filter's states go to its file
  host_.RecordOptions();
  if (QMenu* classes = menus_.Menu(QStringLiteral("mnuResultsClasses"));
      classes && classes->menuAction()->isVisible() && session_.ClassLeaders.Length() > 2) {
    // Two marks are needed: anyItem says that the menu has class entries at all, any says that at
    // least one of them is checked and visible. With three classes all unchecked, the first is
    // true and the second false, and every class is selected again so the filter does not hide
    // everything. A menu without class entries is left alone.
    bool any = false, anyItem = false;
    try {
      IniFile ini(DataFolder + QStringLiteral("ClassMenus.ini"));
      for (QAction* item : classes->actions()) {
        // "All" and "My Class" are commands, not classes. Counting them would let a checked "All"
        // pass for a selected class.
        if (!item->isCheckable() || item->text() == u"All" || item->text() == u"My Class") continue;
        anyItem = true;
        ini.WriteBool(QStringLiteral("frmMain"), item->objectName(), item->isChecked());
        any = any || (item->isChecked() && item->isVisible());
      }
      ini.UpdateFile();
    } catch (const std::exception& error) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** ClassMenus.ini: ") +
                                               QString::fromUtf8(error.what()));
    }
    if (anyItem && !any) classMenus_.SelectAllClasses(classes);
  }
  // The worker mode would decode beside the drawing code: it stays off.
  if (is("mnuUseThread")) menus_.Options().Set(&DisplayOptions::UseThread, false);
  // The results grid is only repainted for an option (the display pass of step 17 does it): its
  // refresh hook lays out the session type's default columns, which would replace the user's.
  if (sender && grids_.SetupLiveSectionColumns) grids_.SetupLiveSectionColumns(false);
  // One value drives both the caption of the item and the dock sites, so the menu cannot say
  // something different from what docking does.
  const bool locked = menus_.Options().DisableDocking;
  if (QAction* docking = menus_.Item(QStringLiteral("mnuDisableDocking")))
    docking->setText(locked ? QStringLiteral("Docking Locked") : QStringLiteral("Docking Unlocked"));
  SetDockingLocked(locked);
  panels_.announcements.setVisible(!menus_.Options().HideAnnouncements);
  // 9: the map panel on the right or on the left of the results
  if (panels_.resultsSplitter && panels_.resultsSplitter->count() == 2) {
    // Moves a panel only if the present order differs from the option, so running the handler
    // again does not flip them back. With the option on and the results first, inserting the panel
    // from place 1 at place 0 puts the map in front; QSplitter moves a widget it already holds.
    const bool mapFirst = panels_.resultsSplitter->widget(0) == panels_.trackMap;
    if (menus_.Options().FlipWithTrackMap != mapFirst)
      panels_.resultsSplitter->insertWidget(0, panels_.resultsSplitter->widget(1));
  }
  panels_.results.SetGridLines(menus_.Options().GridBorders);
  // 11: a race by distance has no scheduled laps of its own
  if (is("mnuDistanceRace") || is("mnuTimeDistanceRace")) session_.LiveSessionInfo.TotalLaps = 0;
  // Checked only when the option has just been switched on by a click, so cars already overdue are
  // dealt with at once.
  if (CurrentSettings().MainOptions.HideInactive && is("mnuHideInactive")) CheckOverdueCars(session_);
  teamCar_.ResolveTeamCar();
  // 14: never both
  if (is("mnuHideDeltas") && menus_.Options().HideDeltas) menus_.Options().Set(&DisplayOptions::OnlyDeltas, false);
  // Here Only Deltas wins over Hide Deltas. A click that turns Hide Deltas on has already cleared
  // the other flag in the line above, so the latest choice holds. If both flags are on without
  // such a click, Hide Deltas is the one switched off.
  if (menus_.Options().OnlyDeltas) menus_.Options().Set(&DisplayOptions::HideDeltas, false);
  if ((is("mnuHideDeltas") || is("mnuOnlyDeltas")) && grids_.SizeLiveSectionColumns) grids_.SizeLiveSectionColumns();
  // The title is written only if column 1 exists, as the grid may have been cut down to a single
  // column.
  if (panels_.status.ColCount() > 1)
    panels_.status.SetCells(1, 0, menus_.Options().SessionTime ? QStringLiteral("Session") : QStringLiteral("Elapsed"));
  if (sender) {
    // The best laps and section ranks are worked out again before the views are refreshed, so the
    // redraw shows figures that fit the new options. An exception is logged and the refresh below
    // still takes place.
    try {
      RecalculateBestLaps(session_);
      UpdateAllSectionRanks(session_);
    } catch (const std::exception& error) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Options: ") + QString::fromUtf8(error.what()));
    }
    hooks_.refreshWindows();
    hooks_.updateDisplays();
  }
  // An open setup window shows the same options and has to follow a change made in the menu. It
  // may not have been made yet, hence the check for null.
  if (windows_.Find<SetupPeer>() && windows_.Find<SetupPeer>()->Visible())
    windows_.Find<SetupPeer>()->RefreshSettings();
  // The map panel follows "Hide Trackmap" (its state comes back with the layout).
  if (panels_.trackMap) panels_.trackMap->setVisible(!menus_.Options().HideTrackmap);
  // The item is in the shared option list, so it could be checked by other means. Hiding and
  // unchecking it on every run undoes that.
  if (QAction* telemetry = menus_.Item(QStringLiteral("mnuLogTelemetry"))) {
    telemetry->setVisible(false);
    telemetry->setChecked(false);
  }
  if (QAction* ignore = menus_.Item(QStringLiteral("mnuIgnoreXElapsedTIme")); ignore && ignore->isVisible())
    ignore->setVisible(false);
}

// Keeps the lap, the sort option and the caption of the item in step. The lap alone decides: 5
// switches the sort on and shows "Sort By QRank_5", 0 still counts as on, and -1 switches it off
// and shows "Sort By QRank+". A null sender skips the prompt and only applies the stored lap.
void OptionsController::setSortByQRankPlus(QObject* sender) {
  int32_t& lap = menus_.Options().QRankLap;
  if (sender) {
    QString text = QString::number(lap);
    if (ui_.InputBox(
            QStringLiteral("Set Lap for QRank to sort by"),
            QStringLiteral("Set Lap for QRank. Enter <0 to disable.\nOnly available with RIS OvalDHQualifying"),
            text)) {
      bool ok = false;
      // The conversion fails for empty text, for anything but a whole number and for a value too
      // large for an int. The old lap then stays and the user is told.
      const int typed = text.trimmed().toInt(&ok);
      if (ok)
        lap = typed;
      else
        ui_.ShowMessage(QStringLiteral("Invalid Lap Number ") + text + QStringLiteral(". Lap not changed."));
    }
  }
  // Set from the lap and not from the click, so after a cancelled or invalid entry the option
  // again agrees with the lap that was kept.
  menus_.Options().Set(&DisplayOptions::SortByQRankPlus, lap >= 0);
  if (QAction* item = menus_.Item(QStringLiteral("mnuSortByQRankPlus")))
    item->setText(lap >= 0 ? QStringLiteral("Sort By QRank_") + QString::number(lap)
                           : QStringLiteral("Sort By QRank+"));
}

void OptionsController::SetLapFactor() {
  QString text = QString::number(CurrentSettings().LapFactor);
  if (!ui_.InputBox(QStringLiteral("Lap Factor for Outing Laps"), QStringLiteral("Laps per marker"), text)) return;
  bool ok = false;
  // Text that is not a whole number is ignored and the former factor stays.
  if (const int value = text.trimmed().toInt(&ok); ok) CurrentSettings().LapFactor = value;
}

void OptionsController::SetTODoffset() {
  QString text = QString::number(session_.LiveSessionInfo.TimeOfDayOffset);
  if (!ui_.InputBox(QStringLiteral("Time Of Day Offset"), QStringLiteral("Hours to offset TOD"), text)) return;
  bool ok = false;
  // Takes whole hours, negative ones included. An entry such as "1.5" does not convert and leaves
  // the offset as it was.
  if (const int value = text.trimmed().toInt(&ok); ok) session_.LiveSessionInfo.TimeOfDayOffset = value;
}

void OptionsController::SetSessionType() {
  QString text = session_.LiveSessionInfo.RunType;
  if (!ui_.InputBox(QStringLiteral("Session Type"),
                    QStringLiteral("Please enter Session Type. P=Practice, T=Test, Q=Qualifying, R=Race"), text))
    return;
  // Reduces what was typed to a session type letter. An empty result means the text was not
  // understood, and the session is left untouched.
  const QString type = SessionTypeLetter(text);
  if (type.isEmpty()) return;
  // Goes before the announcement, which reads the run type and name back from the session and so
  // reports what is in force after the change.
  host_.Decoder().SetSessionType(type);
  panels_.announcements.insertItem(0, QStringLiteral("Session Type ") + session_.LiveSessionInfo.RunType +
                                          QStringLiteral(" (") + session_.LiveSessionInfo.RunName +
                                          QStringLiteral(") set by the operator"));
  hooks_.refreshGrids(false);
}

// Works directly on the setting it is given and leaves it untouched if the dialog is cancelled.
// The bytes are unpacked and packed in the same order: 0x0080FF opens the dialog with red 255,
// green 128, blue 0, and accepting it unchanged gives 0x0080FF again.
void OptionsController::ChooseColorSetting(int32_t& color) {
  // Colours are kept blue-green-red, red in the low byte.
  QColor chosen(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  if (!ui_.ChooseColor(chosen)) return;
  color = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
}

// Sends each choice to its dialog. The colour cases pass the setting itself by reference, so the
// picked value needs no storing afterwards. A new MainChoice needs a case here and, if it has a
// menu item, a row in the table in Wire.
void OptionsController::Choose(MainChoice choice) {
  switch (choice) {
    case MainChoice::TitleColor:
      // The title colour repaints the grids that show it, which the results grid's own command does.
      if (ResultsGridInteraction* editing = hooks_.gridEditing())
        editing->setTitleColor();
      else
        ChooseColorSetting(CurrentSettings().TitleColor);
      break;
    case MainChoice::SessionBestColor: ChooseColorSetting(CurrentSettings().SessionBestColor); break;
    case MainChoice::PersonalBestColor: ChooseColorSetting(CurrentSettings().PersonalBestColor); break;
    case MainChoice::TeamCarColor: ChooseColorSetting(CurrentSettings().TeamCarColor); break;
    case MainChoice::HighlightColor: ChooseColorSetting(CurrentSettings().HighlightColor); break;
    case MainChoice::ShadeColor: ChooseColorSetting(CurrentSettings().ShadeColor); break;
    case MainChoice::LappedCarColor: ChooseColorSetting(CurrentSettings().LappedCarColor); break;
    case MainChoice::FlashColor: ChooseColorSetting(flashColor_); break;
    case MainChoice::AnnouncementColor: ChooseColorSetting(announcementColor_); break;
    case MainChoice::ResultsFont: setFont(); break;
    case MainChoice::LiveSectionsFont: SetLiveSectionsFont(); break;
    case MainChoice::AnnouncementFont: SetAnnouncementFont(); break;
    case MainChoice::BackgroundColor: break;  // the main window's own
  }
}

// The status grid above the results shares their font. Both get it before anything is sized,
// because the column widths have to fit the new letters.
void OptionsController::setFont() {
  QFont font = panels_.results.Font();
  if (!ui_.ChooseFont(font)) return;
  panels_.results.SetFont(font);
  panels_.status.SetFont(font);
  hooks_.sizeSessionStatus();
  if (grids_.SizeResultColumns) grids_.SizeResultColumns();
}

void OptionsController::SetLiveSectionsFont() {
  QFont font = panels_.liveSections.Font();
  if (!ui_.ChooseFont(font)) return;
  // The fastest splits stand under the live sections in the same panel, so the two grids are kept
  // in one font.
  panels_.liveSections.SetFont(font);
  panels_.fastestSplits.SetFont(font);
  if (grids_.SizeLiveSectionColumns) grids_.SizeLiveSectionColumns();
}

void OptionsController::SetAnnouncementFont() {
  QFont font = panels_.announcements.font();
  if (!ui_.ChooseFont(font)) return;
  panels_.announcements.setFont(font);
}

// Despite its name it does not go back to a default: the user picks a font, starting from the
// window's present one, and it replaces the fonts set for single panels.
void OptionsController::ResetFonts() {
  QFont chosen = panels_.window.font();
  if (!ui_.ChooseFont(chosen)) return;
  ApplyFontEverywhere(chosen);
}

// Grids and lists that were given a font of their own no longer follow the window's, so each gets
// the new one directly. The sizing calls come after the fonts they measure.
void OptionsController::ApplyFontEverywhere(const QFont& chosen) {
  panels_.window.setFont(chosen);
  for (StringGrid* grid : {&panels_.results, &panels_.status, &panels_.liveSections, &panels_.fastestSplits})
    grid->SetFont(chosen);
  hooks_.sizeSessionStatus();
  if (grids_.SizeResultColumns) grids_.SizeResultColumns();
  panels_.announcements.setFont(chosen);
  // Looked up by object name at each call and passed over if the window has no such label.
  if (auto* pitStatus = panels_.window.findChild<QLabel*>(QStringLiteral("imgPitStatus"))) pitStatus->setFont(chosen);
  hooks_.splitsResize();
  if (grids_.SizeLiveSectionColumns) grids_.SizeLiveSectionColumns();
  // The texts over the map read like the map's car labels.
  if (const auto* map = dynamic_cast<const SetupMapPort*>(windows_.Find<TrackMapPeer>())) {
    // Runs after the window's font has been set, so the map's car font has the last word for these
    // two labels. Without a track map window the cast gives null and they are left as they are.
    const QFont labels = map->MapFont(QStringLiteral("CarFont"));
    for (QLabel* text : {panels_.banner, panels_.carsInPit})
      if (text) text->setFont(labels);
  }
  // Every tool window, its string grids (rows as high as "Xg") and its data grids.
  windows_.MakeFirstUseWindows();
  for (ToolWindow* window : windows_.AllWindows()) {
    if (!window) continue;
    window->setFont(chosen);
    const int rowHeight = QFontMetrics(chosen).height();
    // findChildren searches all levels below the window, so grids nested inside panels are reached
    // as well.
    for (StringGrid* grid : window->findChildren<StringGrid*>()) {
      grid->SetFont(chosen);
      grid->SetDefaultRowHeight(rowHeight);
    }
    for (DataGrid* grid : window->findChildren<DataGrid*>()) grid->setFont(chosen);
  }
}
