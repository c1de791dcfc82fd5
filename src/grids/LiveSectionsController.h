#pragma once

// The live sections grid and the fastest splits grid above it on the main window's "Live Sections"
// page: binds the window-free column, row and fastest splits routines to the two StringGrids and
// keeps the two grids in step (columns, sideways scrolling, row heights).

#include <QObject>
#include <functional>
#include <optional>

#include "grids/cells/FastestSplits.h"
#include "grids/cells/GridOptions.h"
#include "grids/cells/LiveSectionColumns.h"
#include "grids/cells/LiveSectionRows.h"
#include "model/SessionBound.h"
#include "widgets/StringGrid.h"

// The grids show the session current when it is made.
class LiveSectionsController : public QObject, public SessionBound {
  Q_OBJECT
 public:
  // Either grid may be null; both must outlive the controller.
  LiveSectionsController(Session& session, StringGrid* live, StringGrid* fastest, QObject* parent = nullptr);

  // What the grids read besides the main options (the page shown, the class ticks, the compared
  // car); none: the page shown, every class ticked, no car.
  std::function<LiveSectionsView()> View;
  std::function<void(const QString&)> SetCaption;
  FastestSplitsCommands Commands;

  const LiveSectionMarks& Marks() const { return marks_; }
  StringGrid* LiveView() const { return live_; }
  StringGrid* FastestView() const { return fastest_; }

  void SetupLiveSectionColumns(ColumnSender sender);
  void SizeLiveSectionColumns(ColumnSender sender);
  void ResetSectionColumns();
  void ResetLiveSectionColumns();
  void LayoutFastestSplitsGrid();
  void RefreshLiveSections();
  // The splits panel's rule for the fastest grid: shown or not, and its row heights.
  void ApplyFastestRows();

 private:
  // The grids' options as the main options stand now (a refresh may check "Show All Cars" again).
  LiveSectionsOptions Options() const;
  void Repaint(StringGrid* grid);
  int TextWidth(const QString& text) const;

  StringGrid* live_ = nullptr;
  StringGrid* fastest_ = nullptr;
  LiveSectionMarks marks_;
  bool inRefresh_ = false;
  // What of the session the columns were last sized for (its run type and sections); none before
  // the first sizing.
  std::optional<QString> sizedFor_;
  QStringList sizedSections_;
};
