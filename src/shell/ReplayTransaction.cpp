#include "shell/ReplayTransaction.h"

#include "model/ModelSettings.h"
#include "platform/Errors.h"
#include "platform/SessionDb.h"

void ReplayTransaction::Begin() {
  if (transaction_ || !CurrentSettings().DatabaseEnabled || !SessionDb().TnSDatabase ||
      !SessionDb().TnSDatabase->IsOpen() || SessionDb().TnSDatabase->InTransaction())
    return;
  // A database with a writer thread takes each drain's rows as one batch, as teskaro-headless
  // writes them: a transaction here would hold every row on this thread, in savepoints.
  if (SessionDb().TnSDatabase->QueuesWrites()) return;
  try {
    transaction_.emplace(*SessionDb().TnSDatabase);
    database_ = SessionDb().TnSDatabase;
    generation_ = SessionDb().TnSDatabase->Generation();
  } catch (const std::exception& error) {
    transaction_.reset();
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Replay transaction: ") +
                                             QString::fromUtf8(error.what()));
  }
}

void ReplayTransaction::Commit() {
  if (!transaction_) return;
  // The database may have been closed or reopened for a new session: that connection's
  // transaction ended with it.
  const bool same = database_ && database_->IsOpen() && database_->Generation() == generation_;
  try {
    if (same) transaction_->Commit();
  } catch (const std::exception& error) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Replay transaction: ") +
                                             QString::fromUtf8(error.what()));
  }
  transaction_.reset();
  database_ = nullptr;
}
