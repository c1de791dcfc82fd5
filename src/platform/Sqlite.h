#pragma once

// The SQLite layer in one include: connection and transaction, statement, table component, writer.
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"
#include "platform/SqliteWriter.h"
