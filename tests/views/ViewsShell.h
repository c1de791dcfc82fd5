#pragma once

// The shell's side of the view windows for window tests: the registry with the views' makers, a
// scripted user, the notifier and a data folder of its own.

#include <QTemporaryDir>
#include <QWidget>
#include <tuple>

#include "common/ScriptedWindowUi.h"
#include "utils/ProgramLocation.h"
#include "model/Session.h"
#include "model/ModelNotifier.h"
#include "views/ViewsWindows.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

namespace testsupport {

struct ViewsShell {
  // The views' windows made through their own registry, their context on `session`.
  explicit ViewsShell(Session& session = CurrentSession()) : context{windows, ui, notifier, &main, session} {
    saved = {DataFolder, DataFileBase};
    DataFolder = dir.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    context.DataFolder = DataFolder;
    context.DataFileBase = DataFileBase;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterViewsWindows();
    CreateWindows(context);
  }
  ~ViewsShell() {
    if (windows.Find<LineChartRunningOrder>() != nullptr)
      delete dynamic_cast<QWidget*>(windows.Find<LineChartRunningOrder>());
    for (auto& [name, form] : windows.Forms) delete form;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    std::tie(DataFolder, DataFileBase) = saved;
  }
  template <class W>
  W& Window(const char* formName) {
    return *static_cast<W*>(windows.Form(QString::fromLatin1(formName)));
  }

  QTemporaryDir dir;
  std::tuple<QString, QString> saved;
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context;

  // What a display pass tells after a crossing of `line` (as the decoder announced it).
  void TellCrossing(int32_t line, int32_t car = -1) {
    ModelChanges changes;
    changes.Flags = ModelChange::Crossing;
    if (car >= 0) changes.Crossings.append({car, line});
    emit notifier.Changed(changes);
  }
};

}  // namespace testsupport
