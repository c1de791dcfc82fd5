#include "shell/ViewExport.h"

#include <QApplication>
#include <QFileInfo>
#include <QPrinter>
#include <QTabWidget>

#include "shell/TfrmMain.h"
#include "widgets/DockSite.h"
#include "widgets/GridPrinting.h"

namespace {

// Shows the window where it is: its tab becomes the shown one when docked.
void ShowView(ToolWindow& window) {
  if (DockSite* site = window.Site(); site && site->Tabs()) {
    for (QWidget* page = window.parentWidget(); page; page = page->parentWidget())
      if (site->Tabs()->indexOf(page) >= 0) {
        site->Tabs()->setCurrentWidget(page);
        break;
      }
  }
  window.show();
  if (QWidget* host = window.window(); host != &window && !host->isVisible()) host->show();
}

}  // namespace

bool ExportView(TfrmMain& main, const QString& name, const QString& fileName, QString* error) {
  const auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  // A window not made yet is made through its maker (a numbered one joins its list).
  ToolWindow* window = OpenView(main.Context(), name);
  if (!window) return fail(QStringLiteral("no window ") + name);
  ShowView(*window);
  window->FormShow();
  QApplication::processEvents();
  window->FinishRefresh();
  const QString kind = QFileInfo(fileName).suffix().toLower();
  try {
    if (kind == u"csv") {
      if (!window->SaveCsvTo(fileName)) return fail(name + QStringLiteral(" has no Save CSV"));
    } else if (kind == u"png") {
      if (!window->grab().save(fileName)) return fail(QStringLiteral("cannot save ") + fileName);
    } else if (kind == u"pdf") {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(fileName);
      PrinterJob job(printer);
      const bool printed = window->PrintTo(job);
      job.End();
      if (!printed) return fail(name + QStringLiteral(" does not print"));
    } else {
      return fail(QStringLiteral("a view is written as .csv, .png or .pdf, not ") + fileName);
    }
  } catch (const std::exception& e) {
    return fail(QString::fromUtf8(e.what()));
  }
  return true;
}
