#pragma once

// Small feeds of the results feed that more than one test program replays, as lines without their
// line ends.

#include <QStringList>

namespace rmontest {

// A capture joined from two evenings: the previous evening's standings, the time of day set back
// 47 minutes while the session clock runs on, then the live end of the race. Cars 55 and 66 stand
// only on the evening before, at places no car of today's standings takes: they follow the cars the
// feed scores since its clock went back.
inline QStringList TwoEveningFeed() {
  QStringList feed = {QStringLiteral("$I, \"00:00:00\", \"0/0/0000\"")};
  const char* const names[] = {"Ann Arlt", "Bo Bell", "Cy Cole", "Di Dorn", "Ed Eck", "Flo Funk"};
  for (int i = 0; i < 6; ++i)
    feed << QStringLiteral("$A,\"%1\",\"%1\",%2,\"%3\",\"\",\"\",1").arg((i + 1) * 11).arg(1001 + i).arg(names[i]);
  for (int i = 0; i < 6; ++i)
    feed << QStringLiteral("$COMP,\"%1\",\"%1\",1,\"%2\",\"\",\"\",\"\"").arg((i + 1) * 11).arg(names[i]);
  feed << QStringList{"$B,36,\"Saturday 8 Hour\"",
                      "$C,1,\"GTU\"",
                      "$G,1,\"11\",239,\"07:42:55.354\"",
                      "$G,2,\"22\",239,\"07:42:56.092\"",
                      "$G,5,\"55\",25,\"02:35:47.344\"",
                      "$G,3,\"33\",234,\"07:41:42.240\"",
                      "$G,4,\"44\",233,\"07:42:29.608\"",
                      "$G,6,\"66\",136,\"04:30:24.179\"",
                      "$F,9999,\"00:16:57\",\"16:43:02\",\"07:43:02\",\"Green \"",
                      "$F,9999,\"00:04:03\",\"15:55:56\",\"07:55:56\",\"Green \"",
                      "$J,\"11\",\"00:01:35.668\",\"07:55:30.914\"",
                      "$G,1,\"11\",218,\"07:55:30.914\"",
                      "$J,\"22\",\"00:01:36.100\",\"07:55:40.100\"",
                      "$G,2,\"22\",217,\"07:55:40.100\"",
                      "$J,\"33\",\"00:01:37.200\",\"07:55:50.200\"",
                      "$G,3,\"33\",213,\"07:55:50.200\"",
                      "$J,\"44\",\"00:01:38.300\",\"07:56:00.300\"",
                      "$G,4,\"44\",213,\"07:56:00.300\"",
                      "$F,9999,\"00:02:00\",\"15:58:00\",\"07:58:00\",\"Green \"",
                      "$J,\"11\",\"00:01:35.000\",\"07:57:05.914\"",
                      "$G,1,\"11\",219,\"07:57:05.914\"",
                      "$J,\"22\",\"00:01:36.000\",\"07:57:16.100\"",
                      "$G,2,\"22\",218,\"07:57:16.100\"",
                      "$F,9999,\"00:00:00\",\"16:00:18\",\"08:00:18\",\"Finish\""};
  return feed;
}

// Two races in one connection: the first leader runs three laps under green and one under yellow,
// then a new run's race, whose leader (car 8, second before) runs two laps under green before a
// yellow. Each session counts its own leader laps.
inline QStringList TwoRacesInOneFeed() {
  return {"$B,1,\"Race 1\"",
          "$F,9999,\"00:00:00\",\"10:00:10\",\"00:00:10\",\"Green \"",
          "$G,1,\"7\",1,\"00:01:40.000\"",
          "$G,2,\"8\",1,\"00:01:41.000\"",
          "$G,1,\"7\",2,\"00:03:20.000\"",
          "$G,2,\"8\",2,\"00:03:22.000\"",
          "$G,1,\"7\",3,\"00:05:00.000\"",
          "$F,9999,\"00:00:00\",\"10:05:10\",\"00:05:10\",\"Yellow\"",
          "$G,1,\"7\",4,\"00:06:50.000\"",
          "$F,9999,\"00:00:00\",\"10:07:00\",\"00:07:00\",\"Yellow\"",
          "$B,2,\"Race 2\"",
          "$F,9999,\"00:00:00\",\"11:00:10\",\"00:00:10\",\"Green \"",
          "$G,1,\"8\",1,\"00:01:40.000\"",
          "$G,2,\"7\",1,\"00:01:43.000\"",
          "$G,1,\"8\",2,\"00:03:20.000\"",
          "$G,2,\"7\",2,\"00:03:26.000\"",
          "$F,9999,\"00:00:00\",\"11:03:30\",\"00:03:30\",\"Yellow\""};
}

}  // namespace rmontest
