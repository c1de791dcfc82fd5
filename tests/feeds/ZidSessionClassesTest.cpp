// Classes, the entry list with drivers, and the starting grid, fed as received lines.

#include <gtest/gtest.h>

#include "ZidSessionTestSupport.h"
#include "model/Registry.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"

namespace {

using zidtest::S;
using zidtest::SessionFixture;

// Feeds JSON session objects to the client as received lines and checks what they leave in
// CurrentSession(): class colours and order, cars with their drivers, grid positions, and the
// Competitors rows. Each fixture starts from a clean model, so a case does not see the classes or
// cars of the one before. The lookup helpers pass false for the last argument, so that looking for
// a class or car does not create it; they are therefore called after the line that should have
// made it.
const TClassLeader& Class(const char* name) {
  return CurrentSession().ClassLeaders.at(GetClassIndex(CurrentSession(), QLatin1String(name), false));
}
TCompetitorInfo& Car(const char* number) {
  return CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), QLatin1String(number), -1, false));
}

// Colours arrive as hexadecimal RRGGBB, with or without "#", and are stored with red in the lowest
// byte: "FF0000" becomes 0x0000FF and "0000FF" becomes 0xFF0000.
TEST(ZidSessionClasses, ColoursAndOrder) {
  struct Case {
    bool ignore, light;
    const char* members;
    int32_t color, text, lightColor, order;  // color, text -1: the new class's own
  };
  // Ignoring class colours keeps the new class's Color and ForegroundColor, yet the light
  // background is still stored. Using light colours puts lightBackground into Color, and when both
  // options are set, ignoring wins.
  const Case cases[] = {
      {false, false, R"("background":"#FF0000","foreground":"00FF00","order":3)", 0x0000FF, 0x00FF00, 0, 3},
      {false, false, R"("background":"FF0000")", 0x0000FF, -1, 0, 0},
      {true, false, R"("background":"FF0000","foreground":"00FF00","lightBackground":"0000FF")", -1, -1, 0xFF0000, 0},
      {false, true, R"("background":"FF0000","foreground":"00FF00","lightBackground":"0000FF")", 0xFF0000, 0x00FF00,
       0xFF0000, 0},
      {true, true, R"("background":"FF0000","lightBackground":"0000FF")", -1, -1, 0xFF0000, 0},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    f.h.client.Options().ckIgnoreClassColors = c.ignore;
    f.h.client.Options().ckUseLightColors = c.light;
    // Creates GT3 before the message and copies it. It must be a copy: the message changes this
    // same class, and a reference would show the new colours instead of the defaults.
    const TClassLeader fresh =
        CurrentSession().ClassLeaders.at(GetClassIndex(CurrentSession(), QStringLiteral("GT3"), true));
    f.Session(QByteArray(R"({"classes":{"1":{"name":"GT3",)") + c.members + "}}}");
    const TClassLeader& k = Class("GT3");
    EXPECT_EQ(k.Color, c.color < 0 ? fresh.Color : c.color) << c.members;
    EXPECT_EQ(k.ForegroundColor, c.text < 0 ? fresh.ForegroundColor : c.text) << c.members;
    EXPECT_EQ(k.LightBackgroundColor, c.lightColor) << c.members;
    EXPECT_EQ(k.ClassOrder, c.order) << c.members;
  }
}

TEST(ZidSessionClasses, BadClasses) {
  SessionFixture f;
  // Compared with the count at the start, so the test does not depend on how many classes a clean
  // model holds.
  const int32_t before = CurrentSession().ClassLeaders.Length();
  f.Session(R"({"classes":{"a":{"name":""},"b":{"order":2},"c":5}})");
  EXPECT_EQ(CurrentSession().ClassLeaders.Length(), before) << "no name, no class";
  // A colour that is not hexadecimal ends the classes with one line; the entry list still comes.
  f.Session(R"({"classes":{"a":{"name":"P1","background":"zz"},"b":{"name":"P2"}},"entry":{"x":{"number":"7"}}})");
  EXPECT_EQ(S(f.output.Take()),
            "Error processing Session Classes message:a - {\r\n  \"name\": \"P1\",\r\n"
            "  \"background\": \"zz\"\r\n}\r\n");
  // P2 stands after the class with the bad colour, so its absence shows that the rest of the
  // classes were skipped.
  EXPECT_EQ(GetClassIndex(CurrentSession(), QStringLiteral("P2"), false), -1);
  EXPECT_NE(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false), -1);
}

TEST(ZidSessionClasses, EntryDrivers) {
  SessionFixture f;
  // Driver numbers count from 1 and the slot is the number less one: drivers 1 and 3 fill slots 0
  // and 2, which makes three slots.
  f.Session(R"({"entry":{"e1":{"number":"12","class":"GT3","team":"Blue","vehicle":"Coupe","transponderCode":"x",
    "drivers":{"a":{"number":1,"firstName":"Ann","lastName":"Lee","country":"NZ","license":"A",
                     "Quor_DriverRatingLong":"Gold","Quor_DriverId":"44"},
               "b":{"number":3,"lastName":"Ford","country":"UK"}},
    "currentDriver":3}}})");
  TCompetitorInfo& car = Car("12");
  EXPECT_EQ(S(car.ClassName), "GT3");
  EXPECT_EQ(car.ClassNr, GetClassIndex(CurrentSession(), QStringLiteral("GT3"), false));
  EXPECT_EQ(S(car.TeamName), "Blue");
  EXPECT_EQ(S(car.Chassis), "Coupe");
  EXPECT_EQ(car.TransponderID, -1) << "a bad transponder leaves the new car's";
  ASSERT_EQ(car.Drivers.Length(), 3);
  EXPECT_EQ(S(car.Drivers[0].FullName), "Ann Lee");
  // The long rating takes the place of the plain licence "A".
  EXPECT_EQ(S(car.Drivers[0].License), "Gold");
  EXPECT_EQ(car.Drivers[0].DriverID, 44);
  EXPECT_EQ(car.Drivers[1].Number, 0) << "the slot between stays empty";
  EXPECT_EQ(S(car.Drivers[2].FullName), "Ford");
  // currentDriver is a driver number too: 3 picks Drivers[2], whose name and country are copied to
  // the car.
  EXPECT_EQ(S(car.Driver), "Ford");
  EXPECT_EQ(S(car.DriverCountry), "UK");
  EXPECT_TRUE(f.h.client.NewEntryList);
}

TEST(ZidSessionClasses, BadEntries) {
  struct Case {
    const char* entry;
    const char* result;  // start of ZIDResult
    bool errorLine;
  };
  // The first two entries are reported in ZIDResult and the list still counts as new. The others
  // write an error line instead: a current driver that is 5 of two or 0, and driver numbers that
  // are too large, negative or one past the 32-bit range.
  const Case cases[] = {
      {R"({"a":5})", "** Entry Member Object NOT TJSONObject. >\r\n", false},
      {R"({"a":{"team":"T"}})", "*** Entry number not found >{", false},
      {R"({"a":{"number":"1","drivers":{"x":{"number":1},"y":{"number":2}},"currentDriver":5}})", "", true},
      {R"({"a":{"number":"1","drivers":{"x":{"number":100000}}}})", "", true},
      {R"({"a":{"number":"1","drivers":{"x":{"number":-3}}}})", "", true},
      {R"({"a":{"number":"1","drivers":{"x":{"number":2147483648}}}})", "", true},
      {R"({"a":{"number":"1","currentDriver":0}})", "", true},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    f.Session(QByteArray(R"({"entry":)") + c.entry + "}");
    // An empty expected text needs its own check, because every string starts with an empty one.
    if (c.result[0])
      EXPECT_TRUE(f.h.client.ZIDResult.startsWith(QLatin1String(c.result))) << c.entry;
    else
      EXPECT_EQ(S(f.h.client.ZIDResult), "") << c.entry;
    EXPECT_EQ(f.output.Take().startsWith("Error processing Session Entry message:a - "), c.errorLine) << c.entry;
    EXPECT_EQ(f.h.client.NewEntryList, !c.errorLine) << c.entry;
    // Entries without a number make no car to look up. Where there is one, a refused driver number
    // must not have grown its list beyond the two valid drivers.
    if (CurrentSession().LiveCompetitors.Length() > 0) {
      EXPECT_LE(Car("1").Drivers.Length(), 2) << c.entry;
    }
  }
}

TEST(ZidSessionClasses, CompetitorRows) {
  SessionFixture f;
  f.model.OpenDatabase();
  CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("Quor");
  const QByteArray entry = R"({"entry":{
    "a":{"number":"5","name":"Solo Team","drivers":{"x":{"number":1,"firstName":"Sam","lastName":"Solo"}}},
    "b":{"number":"9","drivers":{"x":{"number":1,"firstName":"A","lastName":"One"},
                                  "y":{"number":2,"firstName":"B","lastName":"Two"},
                                  "z":{"number":3,"firstName":"C","lastName":"Three"}}}}})";
  f.Session(entry);
  f.Session(entry);
  EXPECT_EQ(rmontest::Count("SELECT COUNT(*) FROM Competitors"), 2) << "a repeat edits the rows";
  SqliteStatement rows = SessionDb().CompetitorsTable->Select({"Number", "FullName", "ShortName"});
  QStringList seen;
  while (rows.Step()) seen << rows.Text(0) + u'|' + rows.Text(1) + u'|' + rows.Text(2);
  // The query asks for no order, so the rows are sorted before they are joined.
  seen.sort();
  // A name in the entry fills both name columns, ahead of the driver's own name. Without one,
  // FullName joins the drivers with "/" and ShortName stays empty.
  EXPECT_EQ(S(seen.join(u';')), "5|Solo Team|Solo Team;9|A One/B Two/C Three|");
}

TEST(ZidSessionClasses, StartingGrid) {
  SessionFixture f;
  // No entry list came first, so the grid itself makes car 3. A position without a participant and
  // one that is no object are passed over without an error.
  f.Session(R"({"startingGrid":{"positions":{"p1":{"participant":"3","position":2,"qpDriver":1,"time":"1:23.456"},
                                            "p2":{"position":1},"p3":7}}})");
  EXPECT_EQ(Car("3").StartPosition, 2);
  EXPECT_EQ(Car("3").QualID, 1);
  // 1:23.456 is 60000 + 23456 = 83456 ms.
  EXPECT_EQ(Car("3").QualifyingTime, 83456);
  EXPECT_EQ(S(f.errors.Take()), "");
  struct Case {
    const char* grid;
  };
  const Case bad[] = {{R"({"positions":4})"},
                      {R"({"positions":{"a":{"participant":"3","position":-3}}})"},
                      {R"({"positions":{"a":{"participant":"3","position":2147483648}}})"},
                      {R"({"positions":{"a":{"participant":"3","qpDriver":"x"}}})"}};
  for (const Case& c : bad) {
    // The same fixture is used throughout, so car 3 still holds position 2 from the good grid and
    // each bad one must leave it. These errors go to the error log, unlike those of classes and
    // entries, which go to the output log.
    f.Session(QByteArray(R"({"startingGrid":)") + c.grid + "}");
    EXPECT_TRUE(f.errors.Take().startsWith("ERROR processing timing.session:")) << c.grid;
    EXPECT_EQ(Car("3").StartPosition, 2) << c.grid;
  }
}

}  // namespace
