/*
 * Hands model text to the installed hook, else logs it without quotes.
 */
#include "model/MessageHook.h"
#include "model/ModelTuning.h"

#include <QDebug>

void ShowModelMessage(const QString& text) {
  if (Tuning().ShowMessageHook)
    Tuning().ShowMessageHook(text);
  else
    qInfo().noquote() << text;
}
