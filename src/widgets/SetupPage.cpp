#include "widgets/SetupPage.h"

#include "model/Session.h"
#include "widgets/WindowRegistry.h"

SetupPage::SetupPage(SetupFrame& frame, const QString& objectName, const QString& caption, QWidget* parent)
    : QWidget(parent), frame_(frame), caption_(caption) {
  setObjectName(objectName);
}

std::map<QString, SetupPageMaker>& SetupPageMakers() {
  static std::map<QString, SetupPageMaker> makers;
  return makers;
}

Session& SetupPage::PageSession() const { return frame_.Context()->Session; }
