#pragma once

// What the pit strategy tests share: readable texts in failure messages and the shell's side of the
// windows (the registry with this library's makers, a scripted user, the notifier, a data folder).

#include <QString>
#include <QTemporaryDir>
#include <ostream>
#include <tuple>

#include "common/ScriptedWindowUi.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "pits/PitsWindows.h"
#include "platform/FormatSettings.h"
#include "utils/ProgramLocation.h"
#include "widgets/WindowRegistry.h"

namespace testsupport {

struct PitsShell {
  PitsShell() {
    saved = {DataFolder, DataFileBase};
    DataFolder = dir.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    context.DataFolder = DataFolder;
    context.DataFileBase = DataFileBase;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterPitsWindows();
    CreateWindows(context);
  }
  ~PitsShell() {
    for (auto& [name, form] : windows.Forms) delete form;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    std::tie(DataFolder, DataFileBase) = saved;
  }
  template <typename Window>
  Window& Form(const char* name) {
    return *static_cast<Window*>(windows.Form(QString::fromLatin1(name)));
  }

  QTemporaryDir dir;
  std::tuple<QString, QString> saved;
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, &main, CurrentSession()};
  ScopedDecimalSeparator dot{u'.'};
};

}  // namespace testsupport
