// Fuzz entry of the ZID cutter and dispatcher: whatever bytes arrive, cutting them into lines and
// dispatching each must end cleanly, leave no line marked as being dispatched, and keep the input
// buffer within its bound. The bytes also go through the dispatcher as one line, and through the
// reading accessors when they parse as JSON.

#include <QByteArray>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "FuzzSupport.h"
#include "feeds/RaceGenerator.h"
#include "feeds/ZidClient.h"
#include "feeds/ZidMessage.h"
#include "store/SessionUi.h"
#include "utils/JsonParser.h"

namespace zidfuzz {

inline ZidClient& Client() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "fuzz_zid_dispatch";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }
  static ZidClient* client = [] {
    auto* c = new ZidClient(CurrentSession(), HeadlessSessionUi());
    c->ManualTimers = true;
    c->Options().ckDisplayJSON = true;  // the tree captions walk every value
    c->Options().ckVerboseLog = true;   // and the path trace goes to the memo
    return c;
  }();
  return *client;
}

inline void RunOne(const uint8_t* data, size_t size) {
  ZidClient& client = Client();
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  client.inputstream.Clear();
  client.ReceiveChunk(bytes);
  client.ReceiveChunk("\r\n");
  client.tmrProcessZIDTimer();
  if (client.ZIDStartParsingTime != 0 || client.inputstream.HasLine()) std::abort();
  try {
    client.ProcessZIDMessage(bytes, false);
  } catch (const std::exception&) {
    // A login answer that is not JSON leaves the dispatch; the cutter logs it and goes on.
  }
  if (client.ZIDStartParsingTime != 0) std::abort();
  client.ZIDResult.clear();

  try {
    TJsonParser parser;
    const JsonPtr value = parser.ParseUtf8(bytes);
    if (value->IsObject()) {
      const auto& object = static_cast<const TJsonObject&>(*value);
      for (int32_t i = 0; i < object.MemberCount(); ++i) {
        const TJson& member = *object.GetMemberValue(i);
        int64_t whole = 0;
        double real = 0;
        TDateTime stamp = 0;
        if (ZidText(member).isNull() && !member.IsString()) std::abort();
        TryZidInt64(member, whole);
        TryZidDouble(member, real);
        TryZidStamp(member, stamp);
      }
    }
  } catch (const std::exception&) {}
}

}  // namespace zidfuzz

// Seeds: the dispatch fixture whole and line by line, the hostile seeds, and the session channel of a
// short generated race.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked([] {
    const QByteArray log = fuzzsupport::ReadData(QStringLiteral("zid/dispatch.log"));
    std::vector<QByteArray> seeds{log};
    for (const QByteArray& line : log.split('\n'))
      if (!line.trimmed().isEmpty()) seeds.push_back(line);
    // The hostile lines that once broke the decoders, whole and one by one.
    for (const QByteArray& hostile : fuzzsupport::ReadDataFolder(QStringLiteral("seeds/zid"), QStringLiteral(".log"))) {
      seeds.push_back(hostile);
      for (const QByteArray& line : hostile.split('\n'))
        if (!line.trimmed().isEmpty()) seeds.push_back(line.trimmed());
    }
    RaceOptions race;
    race.Cars = 8;
    race.Classes = 2;
    race.Hours = 0.2;
    for (const QByteArray& line : ZidRaceLog(race).split('\n'))
      if (!line.trimmed().isEmpty()) seeds.push_back(line.trimmed());
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zidfuzz::RunOne(data, size);
  return 0;
}
