#pragma once

// Output commands of the main window's grids and popups: the grids to the clipboard as text or
// picture, the results printed, the print margins, and hiding a live sections column.

#include <QDateTime>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class MainMenus;
class PrintJob;
class QAction;
class QObject;
struct Session;
class ShellUi;
class StringGrid;
struct MainGrids;

class GridOutput {
 public:
  GridOutput(Session& session, ShellUi& ui, MainMenus& menus, MainGrids& grids, StringGrid& results,
             StringGrid& liveSections, StringGrid& fastestSplits, std::function<QDateTime()> now);

  // Connects the output items and the grids' popups (their handlers live while `context` does).
  void Wire(QObject* context);

  void CopyToClipboard();
  void mnuCopytoClipboardCSVClick();
  void CopyStringGridToClipboard(QAction* item);
  void CopyGraphicToClipboard(QAction* item);
  void PrintResults();
  void PrintSetup();
  void mnuHideColumnClick();
  void SetSessionCode();
  void mnuAutoSaveCSVClick();
  // The job Print draws on, after the print dialog; tests give pages of images.
  std::function<std::unique_ptr<PrintJob>()> OpenPrintJob;

 private:
  void OpenGridPopup(StringGrid* grid, const QString& menuName, const QPoint& at);
  StringGrid* PopupGrid(QAction* item) const;

  Session& session_;
  ShellUi& ui_;
  MainMenus& menus_;
  MainGrids& grids_;
  StringGrid& results_;
  StringGrid& liveSections_;
  StringGrid& fastestSplits_;
  std::function<QDateTime()> now_;
  int32_t liveSectionsCol_ = -1;  // the live sections column the popup was opened on
};
