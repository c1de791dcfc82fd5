// The field before and during the session: classes with their colours and order, the entry list
// with each car's drivers, and the starting grid.

#include "feeds/FeedBounds.h"
#include "feeds/RmonSupport.h"
#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "model/Session.h"
#include "model/Registry.h"
#include "platform/Errors.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "utils/Colours.h"
#include "utils/TimeText.h"

namespace {

// Quotes the raw JSON text in the error, so a quoted "7" can be told from a bare 7 in the log.
[[noreturn]] void NotConverted(const TJson& value) {
  throw EConvertError(u'\'' + ZidRawText(value) + QStringLiteral("' is not a valid integer value"));
}

// Both bounds are inclusive. ZidRawInt32 itself raises for a JSON string, and a number outside the
// bounds ends in the same EConvertError, so callers get a usable value or an exception, never a
// clamped one.
int32_t RawInt32In(const TJson& value, int32_t low, int32_t high) {
  const int32_t n = ZidRawInt32(value);
  if (n < low || n > high) NotConverted(value);
  return n;
}

// Accepts the colour with or without "#": "#FF8800" and " FF8800 " both reach HexToColor as
// FF8800.
TColor ClassColor(const QString& text) {
  QString hex = text;
  hex.remove(u'#');
  return HexToColor(hex.trimmed());
}

// Trimming drops the joining space when one part is empty: "" and "Smith" give "Smith".
QString JoinedName(const QString& first, const QString& last) { return (first + u' ' + last).trimmed(); }

// Posts the car as it stands in memory, so it has to run after the caller has stored all fields of
// the message. Without an open Competitors table it does nothing.
void WriteCompetitorRow(ZidClient& client, const QString& number, const TCompetitorInfo& car) {
  if (!SessionDb().CompetitorsTable) return;
  QString fullName = car.Driver;
  // A single driver is posted under the car's own driver name. From two on, FullName becomes the
  // whole crew in driver-number order, such as "Ann Lee/Bob Ray", while ShortName stays with
  // car.Driver.
  if (car.Drivers.Length() >= 2) {
    QStringList names;
    for (int32_t i = 0; i < car.Drivers.Length(); ++i) names << car.Drivers[i].FullName;
    fullName = names.join(u'/');
  }
  // Caught for each car, so a failed write does not keep ProcessEntry from the entries after it.
  try {
    PostSessionRow(*SessionDb().CompetitorsTable,
                   {{QStringLiteral("SessionCode"), client.TheSession().LiveSessionInfo.SessionCode},
                    {QStringLiteral("Number"), number}},
                   {{QStringLiteral("SessionCode"), client.TheSession().LiveSessionInfo.SessionCode},
                    {QStringLiteral("Number"), number},
                    {QStringLiteral("ShortName"), car.Driver},
                    {QStringLiteral("Class"), car.ClassName},
                    {QStringLiteral("ClassNr"), car.ClassNr},
                    {QStringLiteral("TransponderID"), car.TransponderID},
                    {QStringLiteral("StartPosition"), car.StartPosition},
                    {QStringLiteral("HomeTown"), car.HomeTown},
                    {QStringLiteral("Nation"), car.DriverCountry},
                    {QStringLiteral("Sponsor"), car.Sponsor},
                    {QStringLiteral("Chassis"), car.Chassis},
                    {QStringLiteral("Engine"), car.Engine},
                    {QStringLiteral("Tires"), car.Tires},
                    {QStringLiteral("Points"), car.Points},
                    {QStringLiteral("FullName"), fullName},
                    {QStringLiteral("FirstName"), car.FirstName},
                    {QStringLiteral("LastName"), car.LastName},
                    {QStringLiteral("TeamName"), car.TeamName},
                    {QStringLiteral("QualifyingPosition"), car.QualifyingPosition},
                    {QStringLiteral("FuelEconomy_G"), car.FuelEconomyG},
                    {QStringLiteral("FuelEconomy_Y"), car.FuelEconomyY}});
  } catch (const std::exception& e) {
    // Reported, not swallowed: the entry list saved from the table would miss the car.
    client.WriteError(QStringLiteral("Could not write the Competitors row of ") + number + QStringLiteral(": ") +
                      QString::fromUtf8(e.what()));
  }
}

// Merges into the crew already stored: a driver's slot follows from the "number" member, not from
// the order in the message, and slots the message leaves out stay untouched.
void ProcessDrivers(const TJsonObject& drivers, TCompetitorInfo& car) {
  for (int32_t i = 0; i < drivers.MemberCount(); ++i) {
    const TJson& item = *drivers.GetMemberValue(i);
    if (!item.IsObject()) continue;
    const auto& driver = static_cast<const TJsonObject&>(item);
    const TJson* numberValue = ZidMember(driver, QStringLiteral("number"));
    if (!numberValue) continue;
    // Numbers count from 1. Anything outside 1 to kMaxDriverNumber raises before the array is
    // touched, so a damaged number can neither index below the first slot nor grow the crew
    // without bound. Nothing here or in ProcessEntry catches it, so the rest of the entry message
    // is not read.
    const int32_t n = RawInt32In(*numberValue, 1, kMaxDriverNumber);
    // Only ever grows: driver 3 arriving first makes three slots and fills Drivers[2]; numbers 1
    // and 2 fill theirs when they come.
    if (car.Drivers.Length() < n) car.Drivers.SetLength(n);
    TTeamDriver& d = car.Drivers[n - 1];
    d.Number = n;
    // Writes only when the member is present, so a message with part of the fields keeps the rest
    // from earlier ones.
    const auto text = [&driver](const char* name, QString& out) {
      if (const TJson* v = ZidMember(driver, QLatin1String(name))) out = ZidText(*v);
    };
    text("firstName", d.FirstName);
    text("lastName", d.LastName);
    // Built from the stored parts rather than the message, so a message with only a new last name
    // still gives the complete name.
    d.FullName = JoinedName(d.FirstName, d.LastName);
    text("country", d.Country);
    text("license", d.License);
    // Read after "license" on purpose: when both are sent, the rating is what License ends up
    // holding.
    if (const TJson* v = ZidMember(driver, QStringLiteral("Quor_DriverRatingLong"))) {
      const QString rating = ZidText(*v);
      if (rating != d.License) d.License = rating;
    }
    text("shortName", d.ShortName);
    if (const TJson* v = ZidMember(driver, QStringLiteral("Quor_DriverId"))) d.DriverID = ZidInt32(*v);
  }
}

}  // namespace

// Merges the classes of the message into ClassLeaders by name. Members that are absent or empty
// leave the class as it was.
void ProcessClasses(ZidClient& client, const TJson& value) {
  client.ZIDProcessingChannel = QStringLiteral("Classes");
  if (!value.IsObject()) {
    client.WriteJsonPaths(QStringLiteral("Classes Object NOT TJSONObject. >"), value);
    return;
  }
  // Filled only while empty, so the cache holds on to the data of the first message and later ones
  // do not replace it.
  if (client.classescache.isEmpty()) client.classescache = client.CurrentData();
  const ZidOptions& options = client.Options();
  const auto& classes = static_cast<const TJsonObject&>(value);
  for (int32_t i = 0; i < classes.MemberCount(); ++i) {
    const TJson& item = *classes.GetMemberValue(i);
    if (!item.IsObject()) continue;
    const auto& klass = static_cast<const TJsonObject&>(item);
    const auto text = [&klass](const char* name) {
      const TJson* v = ZidMember(klass, QLatin1String(name));
      return v ? ZidText(*v) : QString();
    };
    const QString name = text("name");
    if (name.isEmpty()) continue;
    const int32_t index = GetClassIndex(client.TheSession(), name, true);
    // The lookup may give no usable index; such a class is skipped before a reference into the
    // list is taken.
    if (!client.TheSession().ClassLeaders.InRange(index)) continue;
    TClassLeader& leader = client.TheSession().ClassLeaders[index];
    const QString background = text("background"), foreground = text("foreground");
    const QString lightBackground = text("lightBackground"), lightForeground = text("lightForeground");
    // ckIgnoreClassColors guards only the two colours in use. The light pair below is stored
    // regardless, as it changes nothing on display until it is copied over them.
    if (!background.isEmpty() && !options.ckIgnoreClassColors) leader.Color = ClassColor(background);
    if (!foreground.isEmpty() && !options.ckIgnoreClassColors) leader.ForegroundColor = ClassColor(foreground);
    if (!lightBackground.isEmpty()) leader.LightBackgroundColor = ClassColor(lightBackground);
    if (!lightForeground.isEmpty()) leader.LightForegroundColor = ClassColor(lightForeground);
    // Has to follow the four assignments above, since it replaces what they set. With background
    // FF0000 and lightBackground FFCCCC, Color ends as FFCCCC. If the message carries no light
    // colour, the normal one stays.
    if (!options.ckIgnoreClassColors && options.ckUseLightColors) {
      if (!lightBackground.isEmpty()) leader.Color = leader.LightBackgroundColor;
      if (!lightForeground.isEmpty()) leader.ForegroundColor = leader.LightForegroundColor;
    }
    // Must be a bare number: a quoted "3" raises EConvertError, and the classes after it are not
    // processed.
    if (const TJson* order = ZidMember(klass, QStringLiteral("order"))) leader.ClassOrder = ZidRawInt32(*order);
  }
}

// Takes each entry through the same steps: find the car by its number, overwrite the fields that
// were sent, merge the crew, copy the current driver to the car, then post the row. Entries that
// cannot be used are noted in ZIDResult and skipped, but an invalid driver number raises and ends
// the loop.
void ProcessEntry(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) {
    client.WriteJsonPaths(QStringLiteral("Entry Object NOT TJSONObject. >"), value);
    return;
  }
  client.ZIDProcessingChannel = QStringLiteral("entry");
  if (client.entrycache.isEmpty()) client.entrycache = client.CurrentData();
  const auto& entries = static_cast<const TJsonObject&>(value);
  for (int32_t i = 0; i < entries.MemberCount(); ++i) {
    const TJson& item = *entries.GetMemberValue(i);
    if (!item.IsObject()) {
      client.ZIDResult += QStringLiteral("** Entry Member Object NOT TJSONObject. >\r\n");
      continue;
    }
    const auto& entry = static_cast<const TJsonObject&>(item);
    const TJson* numberValue = ZidMember(entry, QStringLiteral("number"));
    if (!numberValue) {
      client.ZIDResult +=
          QStringLiteral("*** Entry number not found >") + entry.ToString(true, false, 2) + QStringLiteral("\r\n");
      continue;
    }
    // Kept as text, so a number such as "007" stays distinct from "7" here.
    const QString number = ZidText(*numberValue);
    const int32_t index = GetCompetitorIndex(client.TheSession(), number, -1, true, -1);
    if (!client.TheSession().LiveCompetitors.InRange(index)) {
      client.ZIDResult += QStringLiteral("*** Entry number not usable >") + number + QStringLiteral("\r\n");
      continue;
    }
    TCompetitorInfo& car = client.TheSession().LiveCompetitors[index];
    // As in ProcessDrivers, a missing member leaves the stored text alone, which lets a partial
    // entry update a car without blanking it.
    const auto text = [&entry](const char* name, QString& out) {
      if (const TJson* v = ZidMember(entry, QLatin1String(name))) out = ZidText(*v);
    };
    // Name and number are set together so that they cannot point to different classes.
    if (const TJson* v = ZidMember(entry, QStringLiteral("class"))) {
      car.ClassName = ZidText(*v);
      car.ClassNr = GetClassIndex(client.TheSession(), car.ClassName, true);
    }
    text("name", car.Driver);
    text("sponsor", car.Sponsor);
    text("manufacturer", car.Make);
    text("team", car.TeamName);
    text("vehicle", car.Chassis);
    text("tires", car.Tires);
    // An unreadable transponder is tolerated and the earlier one kept, unlike the driver numbers
    // below, which raise.
    if (const TJson* v = ZidMember(entry, QStringLiteral("transponderCode"))) {
      int32_t transponder = 0;
      if (TryZidInt32(*v, transponder)) car.TransponderID = transponder;
    }
    // Must come before "currentDriver", which reads the crew this fills. A message without
    // "drivers" falls back on the crew stored earlier.
    if (const TJson* v = ZidMember(entry, QStringLiteral("drivers")); v && v->IsObject())
      ProcessDrivers(static_cast<const TJsonObject&>(*v), car);
    if (const TJson* v = ZidMember(entry, QStringLiteral("currentDriver"))) {
      // Counts from 1 like the crew numbers: currentDriver 2 reads Drivers[1].
      const int32_t c = RawInt32In(*v, 1, kMaxDriverNumber);
      const TTeamDriver& d = car.Drivers.at(c - 1);
      car.FirstName = d.FirstName;
      car.LastName = d.LastName;
      car.DriverCountry = d.Country;
      // Replaces the entry's "name" stored above, so the car shows whoever is driving.
      car.Driver = d.FullName.isEmpty() ? JoinedName(d.FirstName, d.LastName) : d.FullName;
    }
    WriteCompetitorRow(client, number, car);
  }
}

// Changes only the cars in memory. StartPosition reaches the Competitors table when
// WriteCompetitorRow next posts the car.
void ProcessStartingGrid(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) return;
  client.ZIDProcessingChannel = QStringLiteral("startingGrid");
  // A grid without "positions" is an error and raises, whereas a value that is no object at all is
  // ignored without notice.
  const TJson* positionsValue = ZidMember(static_cast<const TJsonObject&>(value), QStringLiteral("positions"));
  if (!positionsValue || !positionsValue->IsObject())
    throw EJsonError(QStringLiteral("startingGrid: \"positions\" object required"));
  const auto& positions = static_cast<const TJsonObject&>(*positionsValue);
  for (int32_t i = 0; i < positions.MemberCount(); ++i) {
    const TJson& item = *positions.GetMemberValue(i);
    if (!item.IsObject()) continue;
    const auto& grid = static_cast<const TJsonObject&>(item);
    const TJson* participant = ZidMember(grid, QStringLiteral("participant"));
    if (!participant) continue;
    // The participant is looked up as a car number, the same way ProcessEntry does it, so grid and
    // entry list meet on the same car whichever comes first.
    const int32_t index = GetCompetitorIndex(client.TheSession(), ZidText(*participant), -1, true, -1);
    if (!client.TheSession().LiveCompetitors.InRange(index)) continue;
    TCompetitorInfo& car = client.TheSession().LiveCompetitors[index];
    // Counts from 1. An absent position keeps the earlier one; one out of range raises and leaves
    // the remaining grid unread.
    if (const TJson* v = ZidMember(grid, QStringLiteral("position")))
      car.StartPosition = RawInt32In(*v, 1, kMaxOrderPosition);
    if (const TJson* v = ZidMember(grid, QStringLiteral("qpDriver"))) car.QualID = ZidRawInt32(*v);
    // Arrives as time text and is stored in milliseconds.
    if (const TJson* v = ZidMember(grid, QStringLiteral("time"))) car.QualifyingTime = TimeTextToMSecs(ZidText(*v));
  }
}
