/*
 * Base for settings pages: it gives a page its session and its binder to the main window's items
 * and options through the frame.
 */
#include "widgets/SetupPage.h"

#include "model/Session.h"
#include "widgets/MirrorBinder.h"
#include "widgets/WindowRegistry.h"

SetupPage::SetupPage(SetupFrame& frame, const QString& objectName, const QString& caption, QWidget* parent)
    : QWidget(parent), frame_(frame), caption_(caption) {
  setObjectName(objectName);
}

// The local static is built on the first call, so the map is ready whenever it is asked for.
std::map<QString, SetupPageMaker>& SetupPageMakers() {
  static std::map<QString, SetupPageMaker> makers;
  return makers;
}

Session& SetupPage::PageSession() const { return frame_.Context()->Session; }

MirrorBinder* SetupPage::MainMirrors() {
  // The page owns the binder, and the main window is looked up on each use, so it may be absent.
  auto* mirrors = new MirrorBinder(
      [this](const QString& name) { return Frame().Main() ? Frame().Main()->Item(name) : nullptr; }, this);
  mirrors->SetOptions([this] { return Frame().Main() ? Frame().Main()->Options() : nullptr; });
  return mirrors;
}
