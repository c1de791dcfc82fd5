#pragma once

// The main window's docking sites: its master pages, the live sections pages, the right-side panel
// (the linear map) and the running order's places at the window's right edge and beside the
// results; and how their panels and splitters make room when tool windows dock and undock.

#include <cstdint>
#include <functional>

class DockSite;
class QObject;
class QSplitter;
class QTabWidget;
class QWidget;

class DockSites {
 public:
  // The main window's pages, panels and splitters the sites live in.
  struct Panels {
    QTabWidget& master;         // pgMaster
    QTabWidget& splits;         // pgMain
    QWidget& rightSide;         // pnlRightSide, beside the linear map splitter
    QWidget& runningOrder;      // pnlRunningOrder, at the window's right edge
    QWidget& top;               // pnlTop, beside the results
    QSplitter& linearMap;       // splLinearMap
    QSplitter& runningOrderAt;  // splRunningOrder
    QSplitter& resultsOrder;    // splResultsOrder
  };
  // trackMapResize: the map panel lays out again (a page came or went).
  DockSites(Panels panels, std::function<void()> trackMapResize);

  // Makes the sites and connects their docking (their handlers live while `context` does).
  void Build(QObject* context);

  void pgMasterDockDrop(QWidget* window);
  void pgMasterUnDock(QWidget* window);
  bool pnlRightSideDockOver(QWidget& window);
  void pnlRightSideDockDrop(QWidget* window);
  void pnlRightSideUnDock(QWidget* window);
  // A window dropped on the main window itself (its right edge: the running order).
  void FormDockDrop(QWidget* window);
  void FormUnDock(QWidget* window);
  void splRunningOrderMoved();
  DockSite* FormSite() const { return formSite_; }
  DockSite* ResultsSite() const { return resultsSite_; }
  DockSite* MasterSite() const { return masterSite_; }
  DockSite* SplitsSite() const { return splitsSite_; }
  DockSite* RightSideSite() const { return rightSideSite_; }
  int32_t RightPanelWidth = 0;

 private:
  Panels panels_;
  std::function<void()> trackMapResize_;
  DockSite* masterSite_ = nullptr;
  DockSite* splitsSite_ = nullptr;
  DockSite* rightSideSite_ = nullptr;
  DockSite* formSite_ = nullptr;
  DockSite* resultsSite_ = nullptr;
};
