// The ZID line format, the login and subscription lines, the reading convention and the input buffer.

#include <gtest/gtest.h>

#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslEllipticCurve>
#include <optional>

#include "feeds/ZidClient.h"
#include "feeds/ZidInputStream.h"
#include "feeds/ZidMessage.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "utils/JsonParser.h"

namespace {

// The first three colons separate the fields and the rest is data, so colons inside the JSON
// survive. Fields a line lacks come out empty, and EchoText still writes all three separators:
// "PING:3" echoes as "PING:3::". A quoted first field loses its quotes, in the echo too.
TEST(ZidMessage, SplitLineTable) {
  struct Case {
    const char* line;
    const char* command;
    const char* id;
    const char* channel;
    const char* data;
    const char* echo;
  };
  const Case cases[] = {
      {"JSON:12:timing.session:{\"a\":\"b:c\"}", "JSON", "12", "timing.session", "{\"a\":\"b:c\"}",
       "JSON:12:timing.session:{\"a\":\"b:c\"}"},
      {"ACK:7::", "ACK", "7", "", "", "ACK:7::"},
      {"Welcome to the ZID V2 server", "Welcome to the ZID V2 server", "", "", "", "Welcome to the ZID V2 server:::"},
      {"PING:3", "PING", "3", "", "", "PING:3::"},
      {"", "", "", "", "", ":::"},
      // A quoted first field ends at the quote before its colon.
      {"\"A:B\":1:c:d", "A:B", "1", "c", "d", "A:B:1:c:d"},
  };
  for (const Case& c : cases) {
    const TZidMessage m = SplitZidLine(c.line);
    EXPECT_EQ(m.CommandID, QString::fromUtf8(c.command)) << c.line;
    EXPECT_EQ(m.MessageID, QString::fromUtf8(c.id)) << c.line;
    EXPECT_EQ(m.Channel, QString::fromUtf8(c.channel)) << c.line;
    EXPECT_EQ(m.Data, QByteArray(c.data)) << c.line;
    EXPECT_EQ(m.EchoText(), QString::fromUtf8(c.echo)) << c.line;
  }
}

TEST(ZidMessage, LoginLineEscapesUserAndPassword) {
  EXPECT_EQ(ZidLoginLine(QStringLiteral("ann"), QStringLiteral("pa\"ss\\word")),
            QByteArray("LOGIN:::{\"user\":\"ann\",\"password\":\"pa\\\"ss\\\\word\",\"app\":\"Dravolin\","
                       "\"app_ver\":\"0.0.1\",\"protocol\":\"ZID V2 Protocol\",\"protocol_ver\":\"1.0.5\"}\r\n"));
  // The line parses back to the same user and password.
  QByteArray data = ZidLoginLine(QStringLiteral("a\"b"), QStringLiteral("c\\d\r\ne")).mid(8);
  // What remains must be pure JSON: mid(8) took off "LOGIN:::", which is 8 characters, and this
  // takes off the closing CR and LF. The CR and LF inside the password have to be escaped, or they
  // would end the line early.
  data.chop(2);
  TJsonParser parser;
  const JsonPtr object = parser.ParseUtf8(data);
  EXPECT_EQ(object->GetItem(QStringLiteral("user"))->AsString(), QStringLiteral("a\"b"));
  EXPECT_EQ(object->GetItem(QStringLiteral("password"))->AsString(), QStringLiteral("c\\d\r\ne"));
}

// Accepts JOIN or LEAVE in capitals, a numeric id, a channel and a final colon with nothing behind
// it. An embedded line break is refused because the text after it would reach the server as a
// command of its own.
TEST(ZidMessage, SubscriptionLineTable) {
  const std::pair<const char*, bool> cases[] = {
      {"JOIN:1000:timing.session:", true},
      {"LEAVE:9:weather:", true},
      {"JOIN:1000:timing.session:x", false},
      {"JOIN:1000:timing.session", false},
      {"JOIN::timing.session:", false},
      {"JOIN:1a:timing.session:", false},
      {"join:1:weather:", false},
      {"xJOIN:1:weather:", false},
      {"JOIN:1:weather:\r\nLOGIN:::{}", false},
      {"JOIN:1:a b:", false},
      {"LOGIN:::{\"JOIN\":1}", false},
  };
  for (const auto& [line, ok] : cases) EXPECT_EQ(IsZidSubscriptionLine(QString::fromUtf8(line)), ok) << line;
}

// The reading convention: the text of the indented JSON form without quotes, and numbers from it.
TEST(ZidMessage, ReadingConventionTable) {
  TJsonParser parser;
  const JsonPtr doc = parser.ParseUtf8(
      R"({"s":"a\"b\\c\/d","n":1.5,"t":1700000000123,"z":null,"b":true,"o":{"k":"v","a":[1,"x"]},"i":"42","neg":-7,"big":1e20,"sz":"null"})");
  const auto& object = static_cast<const TJsonObject&>(*doc);
  // An empty optional means that the reading must be refused: the Try function returns false, and
  // for int32 and real the plain function throws as well.
  struct Case {
    const char* member;
    const char* text;
    const char* raw;
    bool isNull;
    std::optional<int32_t> int32;
    std::optional<int64_t> int64;
    std::optional<double> real;
  };
  // Text is the JSON form with its quote characters removed, so backslashes of escapes stay: a"b
  // becomes a\b. A quoted "42" reads as a number and a quoted "null" counts as null. The member t
  // exceeds int32 but fits int64, and 1E20 fits neither and reads as a real.
  const Case cases[] = {
      {"s", "a\\b\\\\c/d", "\"a\\\"b\\\\c/d\"", false, {}, {}, {}},
      {"n", "1.5", "1.5", false, {}, {}, 1.5},
      {"t", "1700000000123", "1700000000123", false, {}, 1700000000123LL, 1700000000123.0},
      {"z", "null", "null", true, {}, {}, {}},
      {"b", "true", "true", false, {}, {}, {}},
      {"o",
       "{\r\n  k: v,\r\n  a: [\r\n    1,\r\n    x\r\n  ]\r\n}",
       "{\r\n  \"k\": \"v\",\r\n  \"a\": [\r\n    1,\r\n    \"x\"\r\n  ]\r\n}",
       false,
       {},
       {},
       {}},
      {"i", "42", "\"42\"", false, 42, 42, 42.0},
      {"neg", "-7", "-7", false, -7, -7, -7.0},
      {"big", "1E20", "1E20", false, {}, {}, 1e20},
      {"sz", "null", "\"null\"", true, {}, {}, {}},
  };
  // The user's separator changes nothing: feed numbers always read with ".".
  for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
    // Replaces the separator for one pass of the loop. The comma pass would fail if a reader or a
    // text form followed the user's setting.
    ScopedDecimalSeparator scoped(separator);
    for (const Case& c : cases) {
      // ZidMember gives a null pointer for a name that is not there, so each member in the table
      // has to exist in the document above.
      const TJson& value = *ZidMember(object, QString::fromUtf8(c.member));
      const QString where = QString::fromUtf8(c.member) + u' ' + separator;
      EXPECT_EQ(ZidText(value), QString::fromUtf8(c.text)) << where.toStdString();
      EXPECT_EQ(ZidRawText(value), QString::fromUtf8(c.raw)) << where.toStdString();
      EXPECT_EQ(ZidIsNull(value), c.isNull) << where.toStdString();
      // Starts at -1, a value no row expects, so a reader that reports success without storing a
      // result fails the comparison.
      int32_t i32 = -1;
      EXPECT_EQ(TryZidInt32(value, i32), c.int32.has_value()) << where.toStdString();
      if (c.int32) {
        EXPECT_EQ(i32, *c.int32);
      } else {
        EXPECT_THROW(ZidInt32(value), EConvertError) << where.toStdString();
      }
      int64_t i64 = -1;
      EXPECT_EQ(TryZidInt64(value, i64), c.int64.has_value()) << where.toStdString();
      if (c.int64) {
        EXPECT_EQ(ZidInt64(value), *c.int64);
      }
      double real = -1;
      EXPECT_EQ(TryZidDouble(value, real), c.real.has_value()) << where.toStdString();
      if (c.real) {
        EXPECT_DOUBLE_EQ(ZidDouble(value), *c.real);
      } else {
        EXPECT_THROW(ZidDouble(value), EConvertError) << where.toStdString();
      }
    }
  }
  // A stamp in milliseconds becomes days: divided by 86400000 ms a day, plus 25569, the day number
  // of zero milliseconds. This one comes to about 45244.93.
  EXPECT_DOUBLE_EQ(ZidStamp(*ZidMember(object, QStringLiteral("t"))), 1700000000123.0 / 86400000.0 + 25569.0);
  EXPECT_EQ(ZidMember(object, QStringLiteral("missing")), nullptr);
  EXPECT_DOUBLE_EQ(msecstodatetime(0), 25569.0);
}

TEST(ZidMessage, JsonTreeNodeCaptions) {
  TJsonParser parser;
  const JsonPtr doc = parser.ParseUtf8(R"({"a":[null,false,1.5,"x"],"o":{"t":true}})");
  // Set to a comma so that the tree's "1,5" shows a different rule from ZidText, which gives "1.5"
  // under either separator.
  ScopedDecimalSeparator comma(u',');
  const ZidTreeNode node = ZidJsonNode(QStringLiteral("timing"), *doc);
  EXPECT_EQ(node.Caption, QStringLiteral("timing{}"));
  // An assertion, since the checks below index both children.
  ASSERT_EQ(node.Children.size(), 2u);
  EXPECT_EQ(node.Children[0].Caption, QStringLiteral("a: []"));
  QStringList elements;
  for (const ZidTreeNode& child : node.Children[0].Children) elements << child.Caption;
  // Numbers in the tree are for the user: the user's separator.
  EXPECT_EQ(elements, QStringList({"[0] null", "[1] false", "[2] 1,5", "[3] \"x\""}));
  EXPECT_EQ(node.Children[1].Children.at(0).Caption, QStringLiteral("t: true"));
}

TEST(ZidInputStream, CutsWholeLinesOnly) {
  ZidInputStream stream;
  QByteArray line;
  stream.Append("ACK:1::\r");
  // A CR at the end of the buffer is no line end yet; the LF may arrive with the next chunk. The
  // refused call leaves the bytes in place, so the line comes out whole afterwards.
  EXPECT_FALSE(stream.TakeLine(&line));
  stream.Append("\nJSON:2::{}\r\nJSON:3");
  ASSERT_TRUE(stream.TakeLine(&line));
  EXPECT_EQ(line, QByteArray("ACK:1::"));
  ASSERT_TRUE(stream.TakeLine(&line));
  EXPECT_EQ(line, QByteArray("JSON:2::{}"));
  EXPECT_FALSE(stream.TakeLine(&line));
  // The unfinished "JSON:3" stays buffered, which is 6 bytes.
  EXPECT_EQ(stream.Size(), 6);
}

// The worker waits while the buffer holds 10 bytes or less; the timer cutter does not.
TEST(ZidInputStream, ShortLineWaitsForTheWorker) {
  ZidInputStream stream;
  QByteArray line;
  stream.Append("ACK:7::\r\n");
  // The whole line is 9 bytes with its CR and LF, under the limit of 10, so the call refuses it
  // although it is complete. The bytes stay, and the next call with a limit of 0 gets them.
  EXPECT_FALSE(stream.TakeLine(&line, 10));
  EXPECT_TRUE(stream.TakeLine(&line, 0));
  EXPECT_EQ(line, QByteArray("ACK:7::"));
}

// A line that grows past the bound is dropped, the rest of it up to its line end too, however the
// chunks cut it: its tail is never taken for a line. The lines before and after it survive.
TEST(ZidInputStream, AnOverlongLineIsDroppedToItsEnd) {
  struct Case {
    const char* name;
    std::vector<QByteArray> chunks;
    std::vector<qsizetype> dropped;  // Append's answer, chunk by chunk
  };
  // Dropped bytes include those already held and the line end. In the first case 10 bytes wait, 10
  // more pass the bound of 16 and 20 go at once; then "JSON:9::{}" with its CR and LF makes 12,
  // though it looks like a line. A CR followed by something else does not end the dropping, but a
  // CR and LF in separate chunks do.
  const Case cases[] = {
      {"tail in one chunk", {"ACK:1::\r\n0123456789", "0123456789", "JSON:9::{}\r\nACK:2::\r\n"}, {0, 20, 12}},
      {"tail over chunks", {"ACK:1::\r\n01234567890123456789", "abc", "de\r\nACK:2::\r\n"}, {20, 3, 4}},
      {"CR and LF apart", {"ACK:1::\r\n01234567890123456789\r", "\n", "ACK:2::\r\n"}, {21, 1, 0}},
      {"CR then more", {"ACK:1::\r\n01234567890123456789\r", "x\r", "\nACK:2::\r\n"}, {21, 2, 1}},
      {"whole in one chunk", {"ACK:1::\r\n01234567890123456789\r\nACK:2::\r\n"}, {22}},
      {"end in the chunk past the bound", {"ACK:1::\r\n0123456789", "0123456789\r\nACK:2::\r\n"}, {0, 22}},
  };
  for (const Case& c : cases) {
    ZidInputStream stream(16);
    for (size_t i = 0; i < c.chunks.size(); ++i) EXPECT_EQ(stream.Append(c.chunks[i]), c.dropped[i]) << c.name << i;
    // Counts lines and not chunks: a tail dropped over several chunks still adds one.
    EXPECT_EQ(stream.LinesDropped(), 1) << c.name;
    // The state must be cleared once the line end is found, or ACK:2 would be dropped as well.
    EXPECT_FALSE(stream.DroppingLine()) << c.name;
    QByteArray line;
    QList<QByteArray> lines;
    while (stream.TakeLine(&line)) lines << line;
    EXPECT_EQ(lines, QList<QByteArray>({"ACK:1::", "ACK:2::"})) << c.name;
    EXPECT_EQ(stream.Size(), 0) << c.name;
  }
}

// A line exactly at the bound is kept however the chunks cut it, also when its CR ends a chunk and
// its LF starts the next; one byte more is dropped.
TEST(ZidInputStream, ALineAtTheBoundIsKeptWhereverItsEndFalls) {
  struct Case {
    const char* name;
    std::vector<QByteArray> chunks;
    QList<QByteArray> lines;
  };
  const QByteArray atBound = "0123456789abcdef";  // 16 bytes
  // The bound covers the text without its line end: 16 bytes are kept, 17 are not. With the CR
  // last in a chunk the buffer holds 17 bytes of an unfinished line, and these must not yet count
  // as overlong, since the LF may follow.
  const Case cases[] = {
      {"whole", {"ACK:1::\r\n" + atBound + "\r\nACK:2::\r\n"}, {"ACK:1::", atBound, "ACK:2::"}},
      {"CR ends the chunk", {"ACK:1::\r\n" + atBound + "\r", "\nACK:2::\r\n"}, {"ACK:1::", atBound, "ACK:2::"}},
      {"CR alone", {"ACK:1::\r\n" + atBound, "\r", "\nACK:2::\r\n"}, {"ACK:1::", atBound, "ACK:2::"}},
      {"one past, CR ends the chunk", {"ACK:1::\r\n" + atBound + "g\r", "\nACK:2::\r\n"}, {"ACK:1::", "ACK:2::"}},
  };
  for (const Case& c : cases) {
    ZidInputStream stream(16);
    for (const QByteArray& chunk : c.chunks) stream.Append(chunk);
    QByteArray line;
    QList<QByteArray> lines;
    while (stream.TakeLine(&line)) lines << line;
    EXPECT_EQ(lines, c.lines) << c.name;
    // Three expected lines mean that nothing was dropped; two mean that the middle one was.
    EXPECT_EQ(stream.LinesDropped(), c.lines.size() == 3 ? 0 : 1) << c.name;
    EXPECT_EQ(stream.Size(), 0) << c.name;
  }
}

TEST(ZidTls, ConfigurationOffersTheChosenSuitesAndGroups) {
  const QSslConfiguration config = ZidTlsConfiguration();
  // With VerifyPeer the handshake fails when the server's certificate can't be verified.
  EXPECT_EQ(config.peerVerifyMode(), QSslSocket::VerifyPeer);
  EXPECT_EQ(config.protocol(), QSsl::TlsV1_2OrLater);
  const QList<QSslCipher> ciphers = config.ciphers();
  // Guards the three indexed checks below and asks for at least one suite beyond them. The order
  // matters because the list is in order of preference.
  ASSERT_GE(ciphers.size(), 4);
  EXPECT_EQ(ciphers[0].name(), QStringLiteral("TLS_AES_256_GCM_SHA384"));
  EXPECT_EQ(ciphers[1].name(), QStringLiteral("TLS_CHACHA20_POLY1305_SHA256"));
  EXPECT_EQ(ciphers[2].name(), QStringLiteral("TLS_AES_128_GCM_SHA256"));
  // ADH in a suite name stands for anonymous Diffie-Hellman, which does not authenticate the
  // server, and RC4 is a broken stream cipher. The whole list is searched, as a suite further down
  // could still be negotiated.
  for (const QSslCipher& cipher : ciphers) {
    EXPECT_FALSE(cipher.name().contains(QLatin1String("ADH"))) << cipher.name().toStdString();
    EXPECT_FALSE(cipher.name().contains(QLatin1String("RC4"))) << cipher.name().toStdString();
  }
  QStringList curves;
  for (const QSslEllipticCurve& curve : config.ellipticCurves()) curves << curve.shortName();
  // The exact count catches a group added to the list as well as one the TLS library does not
  // offer.
  EXPECT_EQ(curves.size(), 4) << curves.join(u',').toStdString();
  EXPECT_TRUE(curves.contains(QStringLiteral("secp521r1"))) << curves.join(u',').toStdString();
}

// Both limits belong to the younger colour: 5 is still lime and 30 still yellow. The cases sit on
// each side of a limit, so a change from "up to" to "below" would fail.
TEST(ZidClientParts, ChannelColourByAge) {
  const std::pair<double, TColor> cases[] = {{0, clLime},   {4, clLime},    {5, clLime},
                                             {6, clYellow}, {30, clYellow}, {31, clRed}};
  for (const auto& [age, colour] : cases) EXPECT_EQ(ZidChannelColor(age), colour) << age;
}

}  // namespace
