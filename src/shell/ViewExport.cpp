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

// A window of the main window's by its object name, or by that name with a leading "T"
// ("TfrmZID" for "frmZID").
QWidget* PlainWindow(TfrmMain& main, const QString& name) {
  for (QWidget* widget : main.findChildren<QWidget*>())
    if (widget->isWindow() && !widget->objectName().isEmpty() &&
        (widget->objectName() == name || u'T' + widget->objectName() == name))
      return widget;
  return nullptr;
}

// A window that is not a tool window has its picture only.
bool SavePicture(QWidget& window, const QString& name, const QString& fileName, QString* error) {
  QString problem;
  if (QFileInfo(fileName).suffix().toLower() != u"png") {
    problem = name + QStringLiteral(" is written as a picture (.png) only");
  } else {
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(fileName)) problem = QStringLiteral("cannot save ") + fileName;
  }
  if (error) *error = problem;
  return problem.isEmpty();
}

}  // namespace

bool ExportView(TfrmMain& main, const QString& name, const QString& fileName, QString* error) {
  const auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  // A window not made yet is made through its maker (a numbered one joins its list).
  ToolWindow* window = OpenView(main.Context(), name);
  if (!window) {
    // One its maker does not list as a tool window (the ZID client's) is found by its own name.
    if (QWidget* plain = PlainWindow(main, name)) return SavePicture(*plain, name, fileName, error);
    return fail(QStringLiteral("no window ") + name);
  }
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
