#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "platform/Errors.h"

// The desktop's store of secrets (the ZID password): kept there, never in the settings file.
// Every call raises ESecretStoreError when no store answers (no secret service on the desktop,
// a locked or refused one), with the cause.
class ESecretStoreError : public Exception {
 public:
  using Exception::Exception;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret kept under key; nothing when none is kept.
  virtual std::optional<QString> Read(const QString& key) = 0;
  virtual void Write(const QString& key, const QString& secret) = 0;
  virtual void Remove(const QString& key) = 0;
};

// The desktop's secret service (QtKeychain), each call waiting at most waitMs for its answer.
std::unique_ptr<SecretStore> MakeDesktopSecretStore(int waitMs = 5000);

// The store the program uses: the desktop's unless another was put in its place (tests).
SecretStore& TheSecretStore();
void UseSecretStore(std::shared_ptr<SecretStore> store);
