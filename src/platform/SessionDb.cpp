#include "platform/SessionDb.h"

SessionDbTables& SessionDb() {
  static SessionDbTables tables;
  return tables;
}
