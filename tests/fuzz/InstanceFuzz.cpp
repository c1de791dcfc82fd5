// Fuzz entry of the instance channel's hand-over: the bytes are what a later copy of the program
// (or any local process) writes to the running copy's channel, ended by "END". A hand-over within
// the bound is confirmed with "OK" and passes its arguments on (never more than the bound); a
// larger one is refused by closing the connection. Nothing else comes back.

#include <QByteArray>
#include <QLocalSocket>
#include <QStringList>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "utils/SingleInstance.h"

namespace {

// The channel's own limit on one hand-over.
constexpr qsizetype kMostHandedBytes = 64 * 1024;

QTemporaryDir* dir = nullptr;
InstanceListener* listener = nullptr;
int handed = 0;

std::vector<QByteArray> InstanceSeeds() {
  QByteArray many;
  for (int i = 0; i < 300; ++i) many += "A %2Fdata%2Frace" + QByteArray::number(i) + ".log\n";
  return {"A -replay\nA %2Ftmp%2Fx.log\n",
          "A \nA %ZZ%\nA %C3%A9t%C3%A9\n",
          "B nothing\nA\n\n",
          many,
          QByteArray("A ") + QByteArray(70000, 'a') + '\n',
          "END\nA after\n"};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked(InstanceSeeds);
  fuzzsupport::EnsureApplication();
  dir = new QTemporaryDir;
  SetSingleInstanceLockPath(dir->filePath(QStringLiteral("fuzz.lock")));
  listener = new InstanceListener([](const QStringList& arguments) {
    if (arguments.size() > kMostHandedArguments) std::abort();
    ++handed;
  });
  if (!listener->Listening()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) + "\nEND\n";
  handed = 0;
  QLocalSocket copy;
  QByteArray answer;
  QObject::connect(&copy, &QLocalSocket::readyRead, [&] { answer += copy.readAll(); });
  copy.connectToServer(SingleInstanceChannelName());
  if (!fuzzsupport::RunEventsUntil([&] { return copy.state() == QLocalSocket::ConnectedState; }, 5000)) std::abort();
  copy.write(bytes);
  // The running copy answers and closes, or refuses by closing: either way the connection ends.
  if (!fuzzsupport::RunEventsUntil([&] { return copy.state() == QLocalSocket::UnconnectedState; }, 10000)) std::abort();
  answer += copy.readAll();
  if (!answer.isEmpty() && answer != "OK\n") std::abort();
  if (bytes.size() <= kMostHandedBytes && (answer != "OK\n" || handed != 1)) std::abort();
  if (handed > 1) std::abort();
  return 0;
}
