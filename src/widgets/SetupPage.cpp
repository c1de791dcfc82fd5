#include "widgets/SetupPage.h"

SetupPage::SetupPage(SetupFrame& frame, const QString& objectName, const QString& caption, QWidget* parent)
    : QWidget(parent), frame_(frame), caption_(caption) {
  setObjectName(objectName);
}

std::map<QString, SetupPageMaker>& SetupPageMakers() {
  static std::map<QString, SetupPageMaker> makers;
  return makers;
}
