/*
 * Rethrows the exception being handled so that its type picks the text.
 */
#include "platform/CaughtFault.h"

#include <exception>

QString CaughtFaultText() {
  try {
    // With no exception being handled, this ends in std::terminate.
    throw;
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("not a standard exception");
  }
}
