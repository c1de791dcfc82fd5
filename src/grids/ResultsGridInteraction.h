#pragma once

// The user's hands on the main window's grids: the pressed cell of the three grids, modifier
// clicks for colours and the team-car list, the check marks, double clicks, digit keys and the
// wheel, the column editor of the results grid and its popup commands, and the two commands of the
// live sections popup. The shell fills the hooks; a hook left empty does nothing.

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QWidget;
class StringGrid;
struct Session;

struct ResultsGridHooks {
  std::function<void(const QString&)> SetCaption;
  std::function<void(const QString&)> Announce;
  std::function<bool(const QString& title, const QString& prompt, QString& value)> InputBox;
  std::function<bool(QColor& color)> ChooseColor;
  std::function<QString()> ApplicationTitle;
  // The team-car list was changed: apply it (setTeamCar) and refresh the drive-times report.
  std::function<void()> ApplyTeamCars;
  std::function<void()> FindCar;
  std::function<void()> UpdateScoreboard;
  std::function<void()> RepaintResults;
  // The windows that show the checked cars (graphs, analyses, drive times).
  std::function<void()> RefreshMarkedWindows;
  // Time cards: built on every double click; shown for a car (false when it could not be opened).
  std::function<void()> BuildTimeCard;
  std::function<bool(const QString& number)> ShowTimeCard;
  std::function<void()> SetupLiveSectionColumns;
  std::function<void()> LayoutFastestSplitsGrid;
  // Widens the main window so that `contentWidth` of grid columns fit.
  std::function<void(int contentWidth)> WidenWindow;
  std::function<bool()> SortColumnTitles;
  std::function<QStringList()> UncheckedClasses;
  // The captions of the live sections popup's two items.
  std::function<void(const QString&)> SetShowAsSpeedCaption;
  std::function<void(const QString&)> SetFreezeCaption;
};

class ResultsGridInteraction : public QObject {
  Q_OBJECT
 public:
  // The grids must outlive this object; liveSections and fastestSplits may be null.
  ResultsGridInteraction(Session& session, StringGrid* results, StringGrid* liveSections, StringGrid* fastestSplits,
                         QWidget* editorParent, QObject* parent = nullptr);

  ResultsGridHooks Hooks;
  StringGrid* PopupGrid = nullptr;
  int PopupCol = -1;
  int PopupRow = -1;

  void setPopUpSource(StringGrid* grid, int col, int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void setCompetitorCheckmark(int col, int row, Qt::MouseButton button);
  void LaunchTimeCardFromResults(int col, int row);
  void sgdSessionResultsKeyDown(int key);
  void StringGridMouseWheel(StringGrid* grid, bool down);
  void StringGridEnter(StringGrid* grid);
  void EditColumn();
  void changeResultsField();
  void InsertColumn();
  void DeleteColumn();
  void AutoSizeResultsColumns1();
  void SelectAllResults();
  void DeselectAllResults();
  void setTitleColor();
  void FreezeColumns();
  void ShowAsSpeed(bool fromMenu);

  QComboBox* FieldList() const { return cbxFieldList; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Watch(StringGrid* grid);
  void Caption(const QString& text);
  // Flips a row's mark without the closing refresh; false when the row names no car.
  bool ToggleRowMark(int row);
  void TitlesChanged();

  Session& session_;  // the session the grids show
  StringGrid* results_;
  StringGrid* liveSections_;
  StringGrid* fastestSplits_;
  QComboBox* cbxFieldList = nullptr;
  // The button and modifiers of the last press on a watched grid, read by the cell signals that the
  // same press or its release emits.
  Qt::MouseButton pressButton_ = Qt::NoButton;
  Qt::KeyboardModifiers pressModifiers_;
};
