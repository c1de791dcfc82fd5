#pragma once

// The SQLite layer in one include: connection and transaction, statement, table component.
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"
