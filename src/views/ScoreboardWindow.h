#pragma once

// A scoreboard: a large-print results board for the walls of race control. A session panel with
// logos, the flag and the session clocks beside (or above) one or two results grids whose columns
// the user picks from the board's table fields. Any number of boards, numbered by their Tag; the
// table, its catalogue and the colour rules are in views/core (ScoreboardTable, ScoreboardStyle).

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <map>
#include <memory>
#include <vector>

#include "views/core/ScoreboardStyle.h"
#include "views/core/ScoreboardTable.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/StringGrid.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class IniFile;

// The check items of the board's menu that it reads (the classes' items aside).
struct ScoreboardMenuOptions {
  bool AutoDisplayMode = true;
  bool Autosize = false;
  bool ShowAllCars = true;
  bool ShadeRows = true;
  bool GridBorders = false;
  bool HideBorders = false;
  bool ShowAsSpeed = false;
  bool ExcludeOtherClasses = false;
};

class ScoreboardWindow : public ToolWindow, public ScoreboardPeer {
  Q_OBJECT
 public:
  ScoreboardWindow(WindowContext& context, int32_t number);
  ~ScoreboardWindow() override;

  int32_t Tag() const;
  QString Section() const;  // "TimingWindow_<n>"

  void PrepareScoreboard(int defaultRowHeight, int rowSpace) override;
  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  // The display tick: the table refilled (emptied first on a rebuild), then the grids.
  void FormShow() override;
  void Refresh(bool rebuild);
  void UpdateGrid();
  void SetupColumns();
  void AutoSizeColumns();
  void RebuildClassMenu() override;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

  StringGrid& Grid() { return *grid_; }
  StringGrid& Grid2() { return *grid2_; }
  QWidget& Panel() { return *panel_; }
  QLabel* PanelLabel(const QString& name) const;
  QComboBox& Chooser() { return *chooser_; }
  QMenu& Menu() { return menu_; }
  QMenu& ClassesMenu() { return *classes_; }
  QAction* Item(const QString& name) const;
  // The option items its table names that the menu has no check item for (none when it binds whole).
  const QStringList& UnboundOptions() const { return unbound_; }
  ScoreboardTable& Table() { return *table_; }
  ScoreboardOptions Options() const;
  QString FieldsFile() const;
  int NrColumn() const { return nrColumn_; }
  int32_t TopRow() const { return topRow_; }
  const QString& CurrentFlagImage() const { return currentFlagImage_; }

  // The popup's commands and the mouse (also reached by tests).
  void EditColumn(int col);
  void ChangeField(const QString& text);
  void InsertColumn();
  void DeleteColumn();
  void SetTopRow();
  void TitleDoubleClicked(int col);
  void CellReleased(int col, int row, Qt::KeyboardModifiers modifiers);
  void CellDoubleClicked(int col, int row);
  void LoadFields();
  void SaveFields(bool ask);
  void CopyFieldsFromSessionResults();
  void ApplyToAll();
  void ToggleFullScreen();
  void ToggleBorders();
  void SetResultsFont();
  void SetSessionFont();
  void SetBackgroundColor();
  void ToggleMenuItem();
  void UpdateMenuItem(QAction* sender);
  void ResetSessionInfo();
  void UpdateSessionPanel();
  // The cells' looks are worked out again at the next fill (settings they read were applied).
  void ForgetLooks();
  // Data cells whose look the last fill and repaint worked out (a test's check).
  int LooksComputed(const StringGrid& grid) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  void BuildPanel();
  StringGrid* MakeGrid(const QString& name);
  void SetTitles(const QStringList& titles);
  void ApplyRowHeight();
  // The chosen font at the board's scale: the grids' font.
  QFont BoardFont(double scale) const;
  // Scales the font, rows and columns so that the board fills its window.
  void FitToWindow();
  void DrawCell(StringGrid& grid, int col, int row, CellLook& look);
  void PutMarkers(StringGrid& grid);
  const QImage& MarkerImage(ScoreboardMarker marker, TColor colour, bool inPit, int rowHeight);
  const TCompetitorInfo* CarOfRow(const StringGrid& grid, int row) const;
  ScoreboardStyleInput StyleInput(const StringGrid& grid) const;
  // The cars of the rows and the rules' inputs, taken once per fill for the repaints that follow.
  void TakeRowCars(StringGrid& grid);
  void SaveToSettingsFile();
  QString ProgramSettingsFile() const;
  void LoadPictures();
  // A grid cell's picture from the data folder, decoded once per file and row height.
  QImage CachedPicture(const QString& file, int height);
  // Docks as its component name's section of the settings file says (Docked, DockSite).
  void RestoreDocking();

  WindowContext& context_;
  int32_t number_;
  std::unique_ptr<ScoreboardTable> table_;
  QWidget* panel_ = nullptr;
  QWidget* grids_ = nullptr;
  StringGrid* grid_ = nullptr;
  StringGrid* grid2_ = nullptr;
  QComboBox* chooser_ = nullptr;
  QLabel* logo1_ = nullptr;
  QLabel* logo2_ = nullptr;
  QLabel* flag_ = nullptr;
  std::map<QString, QLabel*> labels_;
  QMenu menu_;
  QMenu* classes_ = nullptr;
  std::map<QString, QAction*> items_;
  ScoreboardMenuOptions options_;
  CheckItemBinder<ScoreboardMenuOptions> binder_;
  QStringList unbound_;
  std::map<FlagPicture, QImage> flags_;
  std::map<std::pair<QString, int>, QImage> pictures_;
  std::map<quint64, QImage> markers_;
  QStringList storedTitles_;
  std::vector<int> storedWidths_;
  int nrColumn_ = -1;
  int clickedCol_ = -1;
  int clickedRow_ = -1;
  int32_t topRow_ = 0;
  int rowSpace_ = 0;
  double scale_ = 1.0;  // of the chosen font, to fill the window
  // The width each column was given to fill the window, and the part of it that was the spare width
  // of the window (a column whose width another command set since has none).
  std::vector<int> fittedWidths_, fillWidths_;
  bool needRebuild_ = false;
  QString lastSessionCode_;
  bool lastIsOval_ = false;
  QString currentFlagImage_;
  bool fillingGrid_ = false;
  std::map<const StringGrid*, std::vector<int32_t>> rowCars_;
  std::map<const StringGrid*, ScoreboardStyleInput> styleInputs_;
  std::map<const StringGrid*, ScoreboardLooks> looks_;
  QImage sortMark_;
  int sortMarkKey_ = 0;
};
