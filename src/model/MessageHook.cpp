#include "model/MessageHook.h"

#include <QDebug>

std::function<void(const QString& text)> ShowMessageHook;

void ShowModelMessage(const QString& text) {
  if (ShowMessageHook)
    ShowMessageHook(text);
  else
    qInfo().noquote() << text;
}
