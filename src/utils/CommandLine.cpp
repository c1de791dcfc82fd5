/*
 * Searches the program's arguments for a switch, reading a replacement list when one is set and
 * Qt's own list otherwise.
 */
#include "utils/CommandLine.h"

#include <QCoreApplication>
#include <optional>

namespace {
// Optional, so that an empty replacement list still counts as set; only a reset brings the
// application's own arguments back.
std::optional<QStringList>& ArgumentsOverride() {
  static std::optional<QStringList> arguments;
  return arguments;
}
}  // namespace

QStringList CommandLineArguments() {
  if (ArgumentsOverride()) return *ArgumentsOverride();
  return QCoreApplication::arguments();
}

void SetCommandLineArguments(const QStringList& arguments) { ArgumentsOverride() = arguments; }

void ResetCommandLineArguments() { ArgumentsOverride().reset(); }

bool HasCmdLineSwitch(const QString& Word) {
  if (Word.isEmpty()) return false;
  const QString word = Word.toUpper();
  const QStringList arguments = CommandLineArguments();
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (arguments[i].toUpper().contains(word)) return true;
  return false;
}
