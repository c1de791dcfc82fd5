/*
 * Keeps secrets in the desktop's keychain through QtKeychain and hands the program one shared
 * store. Each read, write or removal builds a job and passes it to Run, which turns the
 * asynchronous answer into a blocking call; Check then turns a job error into ESecretStoreError.
 * TheSecretStore makes the desktop store at its first use unless UseSecretStore has installed one.
 */
#include "setup/core/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace {

constexpr const char* kService = "Teskaro";

class DesktopSecretStore : public SecretStore {
 public:
  explicit DesktopSecretStore(int waitMs) : waitMs_(waitMs) {}

  std::optional<QString> Read(const QString& key) override {
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(QString::fromLatin1(kService)));
    job->setKey(key);
    Run(job);
    if (job->error() == QKeychain::EntryNotFound) return std::nullopt;
    Check(*job);
    return job->textData();
  }

  void Write(const QString& key, const QString& secret) override {
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(QString::fromLatin1(kService)));
    job->setKey(key);
    job->setTextData(secret);
    Run(job);
    Check(*job);
  }

  void Remove(const QString& key) override {
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(QString::fromLatin1(kService)));
    job->setKey(key);
    Run(job);
    // A key that is not there counts as removed, so this one error passes.
    if (job->error() != QKeychain::EntryNotFound) Check(*job);
  }

 private:
  // The job answers through the event loop; a service that does not answer in time is none. A job
  // left waiting deletes itself once it finishes.
  template <class JobType>
  void Run(std::unique_ptr<JobType>& job) {
    // The unique_ptr owns the job, so the job must not delete itself as well.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
      done = true;
      loop.quit();
    });
    QTimer::singleShot(waitMs_, &loop, &QEventLoop::quit);
    job->start();
    // If finished fired inside start(), quit() came before the loop ran and had no effect; exec()
    // would then block until the timer.
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (done) return;
    // The backend may still be using a job that timed out, so it is released here instead of being
    // destroyed with the unique_ptr.
    JobType* left = job.release();
    QObject::connect(left, &QKeychain::Job::finished, left, &QObject::deleteLater);
    throw ESecretStoreError(
        QStringLiteral("the desktop's secret store did not answer within %1 s").arg(waitMs_ / 1000));
  }
  static void Check(const QKeychain::Job& job) {
    if (job.error() != QKeychain::NoError)
      throw ESecretStoreError(job.errorString().isEmpty() ? QStringLiteral("the desktop's secret store refused")
                                                          : job.errorString());
  }

  int waitMs_;
};

std::shared_ptr<SecretStore>& Installed() {
  static std::shared_ptr<SecretStore> store;
  return store;
}

}  // namespace

std::unique_ptr<SecretStore> MakeDesktopSecretStore(int waitMs) { return std::make_unique<DesktopSecretStore>(waitMs); }

SecretStore& TheSecretStore() {
  if (!Installed()) Installed() = MakeDesktopSecretStore();
  return *Installed();
}

// Replacing the store can destroy the old one, so a reference from TheSecretStore must not be kept
// across this call. An empty pointer brings the desktop store back at the next use.
void UseSecretStore(std::shared_ptr<SecretStore> store) { Installed() = std::move(store); }
