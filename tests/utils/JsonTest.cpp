/*
 * Checks the JSON parser, the value tree, the writer and the date-time text form. Text goes
 * through the parser into a tree whose root the caller owns; the tree is then read, edited, cloned
 * and written back to text. Errors are compared by their full message, which for the parser
 * includes row and column. Some tests switch the process-wide locale and set it back at their end,
 * since later tests share it.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <functional>
#include <limits>

#include "utils/JsonDateTime.h"
#include "utils/JsonParser.h"
#include "utils/JsonValue.h"
#include "utils/JsonWriter.h"

namespace {

// A new parser for each call, so no state passes from one text to the next. Tests about reusing a
// parser hold their own.
JsonPtr Parse(const QString& text) { return TJsonParser().Parse(text); }

// The message of the EJsonError that parsing raises, or "(no error)".
QString ParseError(const QString& text) {
  try {
    Parse(text);
  } catch (const EJsonError& e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

// The same for an action of any kind, such as a tree access. Exceptions of other types pass
// through and fail the test.
template <class F>
QString ErrorOf(F&& action) {
  try {
    action();
  } catch (const EJsonError& e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

QString Compact(double value) { return TJsonNumber(value).ToString(); }

}  // namespace

TEST(JsonParser, SyntaxErrorsTellRowColumnAndMessage) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Rows and columns count from 1. Input that ends too early is reported one place past its last
  // character: "[1, 2" has five, so column 6. Literals must match in case, and "01" is read as 0
  // followed by an unexpected 1.
  const Case cases[] = {
      {"", "Error at 1, 1: No JSON value found"},
      {"  \r\n ", "Error at 2, 2: No JSON value found"},
      {"[1, 2", "Error at 1, 6: ']' expected"},
      {"[1 2]", "Error at 1, 4: ']' expected"},
      {"{\"a\" 1}", "Error at 1, 6: ':' expected"},
      {"{\"a\":1", "Error at 1, 7: '}' expected"},
      {"\tx", "Error at 1, 9: Incorrect value x"},
      {"nul", "Error at 1, 1: Incorrect value nul"},
      {"NULL", "Error at 1, 1: Incorrect value NULL"},
      {"truex", "Error at 1, 1: Incorrect value truex"},
      {"+1", "Error at 1, 1: Incorrect value +1"},
      {"-", "Error at 1, 2: Number expected"},
      {"-a", "Error at 1, 2: Number expected"},
      {"1.", "Error at 1, 3: Digit expected"},
      {"1.e5", "Error at 1, 3: Digit expected"},
      {"1e", "Error at 1, 3: Digit expected"},
      {"1e+", "Error at 1, 4: Digit expected"},
      {"01", "Error at 1, 2: Unexpected character"},
      {"true false", "Error at 1, 6: Unexpected character"},
      {"true-1", "Error at 1, 5: Unexpected character"},
      {"\"a\\x\"", "Error at 1, 3: Incorrect escape sequence"},
      {"\"abc", "Error at 1, 5: Unterminated string"},
      {"\"a\\n", "Error at 1, 5: Unterminated string"},
      {"\"a\\", "Error at 1, 4: Unterminated string"},
      {"\"\\u12G4\"", "Error at 1, 6: Hexadecimal digit expected"},
      {"\"\\u12", "Error at 1, 6: Hexadecimal digit expected"},
      {"[1,]", "Error at 1, 4: Incorrect value "},
      {"[,1]", "Error at 1, 2: Incorrect value "},
      {"[", "Error at 1, 2: No JSON value found"},
      {"{\"a\":1,}", "Error at 1, 8: String expected"},
      {"{1:2}", "Error at 1, 2: String expected"},
      {"1e99999999999", "Error at 1, 1: Number out of range"},
      {"[1e400]", "Error at 1, 2: Number out of range"},
      // CR, LF and CR LF each end one row; a tab moves to the next stop of 8.
      {"[\r\n1,\n\t x]", "Error at 3, 10: Incorrect value x"},
      {"[\n\r1 x", "Error at 3, 3: ']' expected"},
      {"[1,\r\r\t\tx]", "Error at 3, 17: Incorrect value x"},
  };
  // Row traces: in "[\n\r1 x" the LF and the CR are two row ends, so x stands in row 3, column 3.
  // In the last input two CRs lead to row 3 and two tabs move from column 1 to 9 to 17.
  for (const auto& c : cases) EXPECT_EQ(ParseError(QString::fromUtf8(c.text)), QString::fromUtf8(c.want)) << c.text;
}

TEST(JsonParser, UnknownLiteralIsShownShortened) {
  // 64 characters and three dots are kept, so a huge bad input cannot make a huge message.
  const QString message = ParseError(QString(10000, QLatin1Char('x')));
  EXPECT_EQ(message,
            QStringLiteral("Error at 1, 1: Incorrect value ") + QString(64, QLatin1Char('x')) + QStringLiteral("..."));
}

TEST(JsonParser, NumbersReadWithDotWhateverTheLocale) {
  // German writes a decimal comma, so a reader that followed the locale would fail on "12.5". Both
  // the Qt and the C locale are switched, as either could be used by a conversion.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // may be missing; the C locale then serves
  struct Case {
    const char* text;
    double want;
  };
  const Case cases[] = {
      {"0", 0.0},
      {"12", 12.0},
      {"-12.5", -12.5},
      {"0.1", 0.1},
      {"1.5e3", 1500.0},
      {"1E-2", 0.01},
      {"2.5e+2", 250.0},
      {"-0.000123", -0.000123},
      {"123456789012345678", 123456789012345678.0},
      {"1e-400", 0.0},
      {"4.9e-324", 4.9e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const auto& c : cases) {
    JsonPtr value = Parse(QString::fromLatin1(c.text));
    // The comparison is exact, so the parser has to return the nearest double. Too small a number
    // such as 1e-400 becomes 0, while 1e400 raises an error.
    EXPECT_EQ(value->AsNumber(), c.want) << c.text;
  }
  // -0.0 == 0.0 holds in C++, so the kept sign shows only through signbit.
  EXPECT_TRUE(std::signbit(Parse(QStringLiteral("-0"))->AsNumber()));
  std::setlocale(LC_ALL, "C");
  QLocale::setDefault(QLocale::c());
}

TEST(JsonParser, StringEscapesIncludingSurrogatePairs) {
  JsonPtr value = Parse(QStringLiteral(R"("a\"b\\c\/d\b\f\n\r\t|\u00e9\u00E9|\ud83d\ude00|\ud800")"));
  const QString want = QStringLiteral("a\"b\\c/d\b\f\n\r\t|") + QChar(0xE9) + QChar(0xE9) + QStringLiteral("|") +
                       QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("|") + QChar(0xD800);
  EXPECT_EQ(value->AsString(), want);
  EXPECT_EQ(value->AsString().size(), want.size());
  // Control characters inside strings are taken as they are.
  EXPECT_EQ(Parse(QStringLiteral("\"a\tb\nc\""))->AsString(), QStringLiteral("a\tb\nc"));
  // The reused string builder never leaks one string into the next.
  JsonPtr array = Parse(QStringLiteral(R"(["long\ttext with escape", "x\n", "plain"])"));
  EXPECT_EQ(array->GetStringAt(0)->Value(), QStringLiteral("long\ttext with escape"));
  EXPECT_EQ(array->GetStringAt(1)->Value(), QStringLiteral("x\n"));
  EXPECT_EQ(array->GetStringAt(2)->Value(), QStringLiteral("plain"));
}

TEST(JsonParser, DuplicateNamesAreKeptInOrder) {
  JsonPtr value = Parse(QStringLiteral(R"( {"b":1, "a":2, "b":3, "c":{"x":null}} )"));
  auto* object = dynamic_cast<TJsonObject*>(value.get());
  ASSERT_NE(object, nullptr);
  // Stops the test here on a wrong count, since the accesses by index below rely on four members.
  ASSERT_EQ(object->MemberCount(), 4);
  EXPECT_EQ(object->GetMemberName(0), QStringLiteral("b"));
  EXPECT_EQ(object->GetMemberName(1), QStringLiteral("a"));
  EXPECT_EQ(object->GetMemberName(2), QStringLiteral("b"));
  EXPECT_EQ(object->GetMemberValue(0)->AsNumber(), 1);
  EXPECT_EQ(object->Find(QStringLiteral("b")), 2);  // the last of the duplicates
  EXPECT_EQ(object->GetItem(QStringLiteral("b"))->AsNumber(), 3);
  // Names are compared with case, and -1 means not found.
  EXPECT_EQ(object->Find(QStringLiteral("B")), -1);
  EXPECT_TRUE(object->GetObjectItem(QStringLiteral("c"))->GetItem(QStringLiteral("x"))->IsNull());
  // The writer keeps duplicates too, in the order they were read.
  EXPECT_EQ(value->ToString(), QStringLiteral(R"({"b":1,"a":2,"b":3,"c":{"x":null}})"));
}

TEST(JsonParser, Utf8InputStreamsAndFiles) {
  TJsonParser parser;
  EXPECT_EQ(parser.ParseUtf8(QByteArray("\xEF\xBB\xBF[\"\xC3\xA9\"]"))->GetStringAt(0)->Value(), QString(QChar(0xE9)));
  // The literal is split because \xFF followed by b would be taken as one longer hex escape. The
  // stray byte turns into U+FFFD and raises no error.
  EXPECT_EQ(parser
                .ParseUtf8(QByteArray("\"a\xFF"
                                      "b\""))
                ->AsString(),
            QStringLiteral("a\uFFFDb"));
  // A byte order mark alone counts as empty input and does not take up a column.
  EXPECT_EQ(ErrorOf([&] { parser.ParseUtf8(QByteArray("\xEF\xBB\xBF")); }),
            QStringLiteral("Error at 1, 1: No JSON value found"));

  QByteArray bytes("xx{\"n\": 5}");
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  buffer.seek(2);  // from the current position on
  EXPECT_EQ(parser.ParseUtf8(buffer)->GetNumberItem(QStringLiteral("n"))->Value(), 5);

  QTemporaryDir dir;
  const QString fileName = dir.filePath(QStringLiteral("doc.json"));
  JsonPtr doc = parser.Parse(QStringLiteral(R"({"name":"Caf\u00e9","laps":[1,2.5]})"));
  // The last three arguments ask for indented output, blanks instead of tabs, and two of them per
  // level.
  doc->ToUtf8File(fileName, true, false, 2);
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  EXPECT_FALSE(written.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(written.contains("Caf\xC3\xA9"));
  // The file is indented, so both trees are compared through their compact text.
  EXPECT_EQ(parser.ParseUtf8File(fileName)->ToString(), doc->ToString());
  // A file that cannot be opened raises the I/O error, not EJsonError, so callers have to handle
  // both.
  EXPECT_THROW(parser.ParseUtf8File(dir.filePath(QStringLiteral("missing.json"))), EInOutError);
}

TEST(JsonParser, AnsiIsWindows1252WhateverTheLocale) {
  TJsonParser parser;
  // 0xE9 is "é", 0x80 the euro sign; a UTF-8 reading would turn both into U+FFFD.
  EXPECT_EQ(parser.ParseAnsi(QByteArray("[\"Caf\xE9 \x80\"]"))->GetStringAt(0)->Value(),
            QStringLiteral("Caf\u00e9 \u20ac"));
}

TEST(JsonParser, AnsiFileIsReadAsWindows1252) {
  QTemporaryDir dir;
  const QString fileName = dir.filePath(QStringLiteral("ansi.json"));
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"driver\":\"Jos\xE9 \x80\"}");
  // Closing writes out the buffered bytes; the parser opens the file by name and could otherwise
  // find it incomplete.
  file.close();
  TJsonParser parser;
  EXPECT_EQ(parser.ParseAnsiFile(fileName)->GetStringItem(QStringLiteral("driver"))->Value(),
            QStringLiteral("Jos\u00e9 \u20ac"));
  EXPECT_THROW(parser.ParseAnsiFile(dir.filePath(QStringLiteral("missing.json"))), EInOutError);
}

TEST(JsonParser, NestingIsBoundedWithAClearError) {
  const QString deepArrays = QString(100000, QLatin1Char('['));
  // The 513th bracket is the first one past 512 levels, so the error comes there, long before the
  // input ends.
  EXPECT_EQ(ParseError(deepArrays), QStringLiteral("Error at 1, 513: Nesting too deep (more than 512 levels)"));
  QString deepObjects;
  for (int i = 0; i < 100000; ++i) deepObjects += QStringLiteral("{\"a\":");
  // Each level takes the five characters {"a": and 512 * 5 = 2560, so the next brace stands at
  // column 2561.
  EXPECT_EQ(ParseError(deepObjects), QStringLiteral("Error at 1, 2561: Nesting too deep (more than 512 levels)"));
  QString mixed;
  for (int i = 0; i < 50000; ++i) mixed += QStringLiteral("[{\"a\":");
  EXPECT_TRUE(ParseError(mixed).contains(QStringLiteral("Nesting too deep")));

  // The limit itself is still read.
  const int limit = TJsonParser::MaxDepth;
  JsonPtr atLimit = Parse(QString(limit, QLatin1Char('[')) + QString(limit, QLatin1Char(']')));
  EXPECT_TRUE(atLimit->IsArray());
  // This text is well formed and fails on depth alone, one level past the limit.
  EXPECT_TRUE(ParseError(QString(limit + 1, QLatin1Char('[')) + QString(limit + 1, QLatin1Char(']')))
                  .contains(QStringLiteral("Nesting too deep")));
}

TEST(JsonTree, DeepTreeBuiltInCodeCopiesWritesAndFrees) {
  constexpr int depth = 300000;  // far past what recursion on the default 8 MB stack survives
  JsonOwner<TJsonArray> root(new TJsonArray);
  // A borrowed pointer that moves down to the deepest array; the root owns the whole chain.
  TJsonArray* inner = root.get();
  for (int i = 0; i < depth; ++i) {
    // Odd steps nest an array directly, even steps an object whose member "a" holds the next
    // array. Both calls return the new inner array, ready for the next step.
    if (i % 2)
      inner = inner->AppendArray();
    else
      inner = inner->AppendObject()->SetArray(QStringLiteral("a"));
  }
  inner->AppendNumber(7);

  JsonPtr copy = root->Clone();
  const QString text = copy->ToString();
  // Two steps add ten characters: {"a":[ and ]} for the object, [ and ] for the array. 150000 such
  // pairs, the root's brackets and the 7 make 1500003.
  EXPECT_EQ(text.size(), depth / 2 * (2 + 6 + 2) + 2 + 1);  // "[{"a":" ... "]}" pairs, "[7]"
  EXPECT_TRUE(text.startsWith(QStringLiteral("[{\"a\":[[{\"a\":[[")));
  EXPECT_TRUE(text.contains(QStringLiteral("[7]]}]]}]")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("]]}]")));
  // Width 0 gives line breaks without indentation. With even one blank per level the text would
  // grow with the square of the depth.
  EXPECT_TRUE(copy->ToString(true, false, 0).contains(QStringLiteral("7\r\n]\r\n]\r\n}\r\n]")));
  // Frees the deep copy first, which must not recurse either; the original stays whole for the
  // next step.
  copy.reset();
  root->Delete(0);  // frees the whole chain below the root
  EXPECT_EQ(root->GetElementCount(), 0);
}

TEST(JsonTree, ArrayAccessAndKindErrors) {
  // An array made with a count starts out filled with nulls.
  TJsonArray array(3);
  EXPECT_TRUE(array.GetAt(2)->IsNull());
  EXPECT_EQ(array.ToString(), QStringLiteral("[null,null,null]"));
  array.SetElementCount(5);
  // With five elements the valid indexes are 0 to 4.
  EXPECT_EQ(ErrorOf([&] { array.GetAt(5); }), QStringLiteral("Incorrect index 5"));
  EXPECT_EQ(ErrorOf([&] { array.GetAt(-1); }), QStringLiteral("Incorrect index -1"));
  EXPECT_EQ(ErrorOf([&] { array.SetElementCount(-1); }), QStringLiteral("Value can't be negative"));
  // The refused negative count left the array as it was.
  EXPECT_EQ(array.GetElementCount(), 5);

  TJsonString text(QStringLiteral("x"));
  // The accessors can be called on a value of any kind and raise when the kind does not fit. These
  // messages say "required"; those of the typed element getters below say "expected".
  EXPECT_EQ(ErrorOf([&] { text.GetAt(0); }), QStringLiteral("JSON array required"));
  EXPECT_EQ(ErrorOf([&] { text.GetItem(QStringLiteral("a")); }), QStringLiteral("JSON object required"));
  EXPECT_EQ(ErrorOf([&] { text.AsNumber(); }), QStringLiteral("JSON number required"));
  EXPECT_EQ(ErrorOf([&] { TJsonNumber(1).AsString(); }), QStringLiteral("JSON string required"));
  EXPECT_EQ(ErrorOf([&] { TJsonNull::Instance()->AsBoolean(); }), QStringLiteral("JSON boolean required"));

  TJsonArray numbers;
  numbers.AppendNumber(1);
  numbers.AppendTrue();
  struct Case {
    // Wrapping each call in a void function lets getters with different return types share one
    // table.
    std::function<void()> access;
    const char* want;
  };
  const Case cases[] = {
      {[&] { numbers.GetStringAt(0); }, "JSON string expected"},
      {[&] { numbers.GetNullAt(0); }, "Value 'null' expected"},
      {[&] { numbers.GetFalseAt(1); }, "Value 'false' expected"},
      {[&] { numbers.GetTrueAt(0); }, "Value 'true' expected"},
      {[&] { numbers.GetObjectAt(0); }, "JSON object expected"},
      {[&] { numbers.GetArrayAt(0); }, "JSON array expected"},
      {[&] { numbers.GetNumberAt(1); }, "JSON number expected"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.access), QString::fromLatin1(c.want));
  EXPECT_TRUE(numbers.GetTrueAt(1)->AsBoolean());
  EXPECT_EQ(numbers.GetNumberAt(0)->Value(), 1);
}

TEST(JsonTree, ArrayEditingKeepsOwnershipApart) {
  TJsonArray array;
  {
    JsonOwner<TJsonObject> object(new TJsonObject);
    object->SetString(QStringLiteral("k"), QStringLiteral("v"));
    array.AppendJson(object.get());
  }  // the caller's object is freed; the array holds its own copy
  EXPECT_EQ(array.GetObjectAt(0)->GetStringItem(QStringLiteral("k"))->Value(), QStringLiteral("v"));

  array.AppendNumber(2);
  // Trace: [{..},2] becomes ["first",{..},2], then null is added at index 3, which equals the
  // count, and false goes in at 1, moving the object to 2.
  array.InsertString(0, QStringLiteral("first"));
  array.InsertNull(3);  // at the end: appends
  array.InsertFalse(1);
  EXPECT_EQ(array.ToString(), QStringLiteral(R"(["first",false,{"k":"v"},2,null])"));
  array.Swap(0, 3);
  // The swap gives [2,false,{..},"first",null]. Deleting index 1 then moves the later elements
  // down and keeps their order, unlike deleting an object's member.
  array.Delete(1);
  EXPECT_EQ(array.ToString(), QStringLiteral(R"([2,{"k":"v"},"first",null])"));
  EXPECT_EQ(ErrorOf([&] { array.InsertNull(9); }), QStringLiteral("Incorrect index 9"));
  EXPECT_EQ(ErrorOf([&] { array.Swap(0, 4); }), QStringLiteral("Incorrect index 4"));

  // A value taken from inside the element it replaces is copied before the old one goes.
  array.SetJson(1, array.GetObjectAt(1)->GetItem(QStringLiteral("k")));
  EXPECT_EQ(array.GetStringAt(1)->Value(), QStringLiteral("v"));
  // A null pointer is stored as a JSON null, so an element can still be asked for its kind
  // afterwards.
  array.SetJson(0, nullptr);
  EXPECT_TRUE(array.GetAt(0)->IsNull());

  // Freeing a shared literal handed out by the tree leaves it usable.
  FreeJson(array.GetNullAt(3));
  EXPECT_EQ(TJsonNull::Instance()->ToString(), QStringLiteral("null"));
  EXPECT_EQ(array.ToString(), QStringLiteral(R"([null,"v","first",null])"));

  // Shrinking drops elements from the end.
  array.SetElementCount(1);
  EXPECT_EQ(array.ToString(), QStringLiteral("[null]"));
}

// Each Append and Insert of the array's families stores its kind at the end or at the index, the
// elements after it moved one place up.
TEST(JsonTree, ArrayAppendAndInsertFamilies) {
  const double may1 = 45413.5;  // 1 May 2024 12:00
  struct Case {
    const char* name;
    std::function<void(TJsonArray&)> append;
    std::function<void(TJsonArray&)> insert;
    QString value;
  };
  const Case cases[] = {
      {"null", [](TJsonArray& a) { a.AppendNull(); }, [](TJsonArray& a) { a.InsertNull(1); }, "null"},
      {"false", [](TJsonArray& a) { a.AppendFalse(); }, [](TJsonArray& a) { a.InsertFalse(1); }, "false"},
      {"true", [](TJsonArray& a) { a.AppendTrue(); }, [](TJsonArray& a) { a.InsertTrue(1); }, "true"},
      {"number", [](TJsonArray& a) { a.AppendNumber(2.5); }, [](TJsonArray& a) { a.InsertNumber(1, 2.5); }, "2.5"},
      {"string", [](TJsonArray& a) { a.AppendString("T1"); }, [](TJsonArray& a) { a.InsertString(1, "T1"); },
       R"("T1")"},
      {"date-time", [may1](TJsonArray& a) { a.AppendDateTime(may1, -300); },
       [may1](TJsonArray& a) { a.InsertDateTime(1, may1, -300); }, R"("2024-05-01T12:00:00-05:00")"},
      {"array", [](TJsonArray& a) { a.AppendArray(2); }, [](TJsonArray& a) { a.InsertArray(1, 2); }, "[null,null]"},
      {"object", [](TJsonArray& a) { a.AppendObject(); }, [](TJsonArray& a) { a.InsertObject(1); }, "{}"},
  };
  for (const Case& c : cases) {
    // Names the table row in each failure message, since the checks below are the same for each
    // kind.
    SCOPED_TRACE(c.name);
    TJsonArray appended;
    appended.AppendNumber(7);
    c.append(appended);
    EXPECT_EQ(appended.ToString(), QStringLiteral("[7,") + c.value + u']');
    TJsonArray inserted;
    inserted.AppendNumber(7);
    inserted.AppendNumber(8);
    c.insert(inserted);
    EXPECT_EQ(inserted.ToString(), QStringLiteral("[7,") + c.value + QStringLiteral(",8]"));
    // Index 1 is past the end of an empty array, where just 0 would be accepted. The array is made
    // inside the action so that each try starts empty.
    EXPECT_EQ(ErrorOf([&] {
                TJsonArray empty;
                c.insert(empty);
              }),
              QStringLiteral("Incorrect index 1"));
  }
  // A bad value raises before the array changes.
  TJsonArray array;
  array.AppendNumber(7);
  EXPECT_EQ(ErrorOf([&] { array.InsertArray(0, -1); }), QStringLiteral("Value can't be negative"));
  EXPECT_EQ(array.ToString(), QStringLiteral("[7]"));
}

TEST(JsonTree, ObjectMembers) {
  TJsonObject object;
  object.SetString(QStringLiteral("a"), QStringLiteral("one"));
  // Setting a name that exists replaces its value instead of adding a duplicate.
  object.SetString(QStringLiteral("a"), QStringLiteral("two"));
  EXPECT_EQ(object.MemberCount(), 1);
  EXPECT_EQ(object.GetStringItem(QStringLiteral("a"))->Value(), QStringLiteral("two"));

  object.SetNumber(QStringLiteral("b"), 2);
  object.SetTrue(QStringLiteral("c"));
  // With a, b, c the member c moves into place 0, giving c, b. Code that deletes while counting up
  // would therefore skip the moved member.
  object.Delete(0);  // the last member takes the freed place
  EXPECT_EQ(object.ToString(), QStringLiteral(R"({"c":true,"b":2})"));
  object.SetNull(QStringLiteral("d"));
  object.Delete(2);
  EXPECT_EQ(object.ToString(), QStringLiteral(R"({"c":true,"b":2})"));
  object.Delete(QStringLiteral("zz"));  // absent: nothing happens
  EXPECT_EQ(object.MemberCount(), 2);

  EXPECT_EQ(ErrorOf([&] { object.GetItem(QStringLiteral("x")); }), QStringLiteral("Item 'x' not found"));
  // GetMember answers a missing name with nullptr where GetItem raises.
  EXPECT_EQ(object.GetMember(QStringLiteral("x")), nullptr);
  EXPECT_EQ(ErrorOf([&] { object.GetMemberName(2); }), QStringLiteral("Incorrect index 2"));
  EXPECT_EQ(ErrorOf([&] { object.GetStringItem(QStringLiteral("b")); }), QStringLiteral("JSON string expected"));

  object.SetMemberName(1, QStringLiteral("c"));  // renaming may make duplicates
  // Both members are now called c, and the search gives the later one.
  EXPECT_EQ(object.Find(QStringLiteral("c")), 1);
  object.SetMemberValue(0, nullptr);
  EXPECT_TRUE(object.GetMemberValue(0)->IsNull());
  // SetArray and SetObject return the new container, so it can be filled in the same statement.
  // The object keeps ownership.
  object.SetArray(QStringLiteral("list"), 2)->SetNumber(1, 5);
  object.SetObject(QStringLiteral("sub"))->SetFalse(QStringLiteral("f"));

  JsonPtr copy = object.Clone();
  // Emptying the original after cloning shows that the copy shares no members with it.
  object.DeleteAll();
  EXPECT_EQ(object.MemberCount(), 0);
  EXPECT_EQ(copy->ToString(), QStringLiteral(R"({"c":null,"c":2,"list":[null,5],"sub":{"f":false}})"));
}

TEST(JsonWriter, CompactAndIndentedLayout) {
  JsonPtr doc = Parse(QStringLiteral(R"({ "a" : [ true , null ] })"));
  EXPECT_EQ(doc->ToString(), QStringLiteral(R"({"a":[true,null]})"));
  // Indented output ends its lines with CR LF and puts a blank after the colon; compact output has
  // neither.
  EXPECT_EQ(doc->ToString(true, false, 2), QStringLiteral("{\r\n  \"a\": [\r\n    true,\r\n    null\r\n  ]\r\n}"));
  EXPECT_EQ(doc->ToString(true, true, 1), QStringLiteral("{\r\n\t\"a\": [\r\n\t\ttrue,\r\n\t\tnull\r\n\t]\r\n}"));
  // Empty containers still break the line between their brackets when indented.
  EXPECT_EQ(Parse(QStringLiteral("[[],{}]"))->ToString(true, false, 2),
            QStringLiteral("[\r\n  [\r\n  ],\r\n  {\r\n  }\r\n]"));
  // Scalars write the same either way; strings keep their quotes.
  EXPECT_EQ(Parse(QStringLiteral("\"x\""))->ToString(true, false, 2), QStringLiteral("\"x\""));
  EXPECT_EQ(doc->ToUtf8(), QByteArray(R"({"a":[true,null]})"));
}

TEST(JsonWriter, NumbersUseDotAndFifteenDigits) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  struct Case {
    double value;
    const char* want;
  };
  // Numbers are rounded to 15 digits first, which turns 0.30000000000000004 into 0.3, and the form
  // is chosen afterwards: 999999999999999.9 rounds to 1E15 and so gets an exponent. JSON has no
  // NaN or infinity, so both become null.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {83.456, "83.456"},
      {1234567.25, "1234567.25"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {0.00001, "0.00001"},
      {0.000001, "1E-6"},
      {1.5e-7, "1.5E-7"},
      {-2.5e-300, "-2.5E-300"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {99999999999999.99, "100000000000000"},
      {999999999999999.9, "1E15"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compact(c.value), QString::fromLatin1(c.want)) << c.want;
  std::setlocale(LC_ALL, "C");
  QLocale::setDefault(QLocale::c());
}

TEST(JsonWriter, StringEscaping) {
  const QString text = QStringLiteral("q\"b\\s/\b\t\n\f\r") + QChar(1) + QChar(0x1F) + QChar(0xE9) + QChar(0x7F);
  EXPECT_EQ(TJsonString(text).ToString(),
            QStringLiteral(R"("q\"b\\s/\b\t\n\f\r\u0001\u001F)") + QChar(0xE9) + QChar(0x7F) + QLatin1Char('"'));
  // Whatever is written reads back the same.
  EXPECT_EQ(Parse(TJsonString(text).ToString())->AsString(), text);
}

TEST(JsonDateTime, WrittenAndRead) {
  // Dates are counted in days with the time of day as the fraction. The value 1.25 below reads as
  // 1899-12-31 06:00, so day 0 is 1899-12-30.
  const double may1 = 45413.0;  // 2024-05-01
  const double noon30 = (12 * 3600 + 30 * 60) / 86400.0;
  TJsonObject object;
  // The offset is in minutes, and -300 is written as -05:00. It is appended without shifting the
  // clock time, which stays 12:30.
  object.SetDateTime(QStringLiteral("t"), may1 + noon30 + 0.25 / 86400.0, -300);
  object.SetDateTime(QStringLiteral("u"), may1 + noon30, 0);
  // 24 * 60 + 90 = 1530 minutes are 25:30 hours, written as 01:30.
  object.SetDateTime(QStringLiteral("v"), 1.25, 24 * 60 + 90);  // hours wrap at a day
  EXPECT_EQ(object.GetStringItem(QStringLiteral("t"))->Value(), QStringLiteral("2024-05-01T12:30:00.250-05:00"));
  EXPECT_EQ(object.GetStringItem(QStringLiteral("u"))->Value(), QStringLiteral("2024-05-01T12:30:00+00:00"));
  EXPECT_EQ(object.GetStringItem(QStringLiteral("v"))->Value(), QStringLiteral("1899-12-31T06:00:00+01:30"));
  // A value outside the range of dates raises before the member is added, so the count stays at
  // three.
  EXPECT_THROW(object.SetDateTime(QStringLiteral("w"), 1e12, 0), EJsonError);
  EXPECT_EQ(object.MemberCount(), 3);

  TJsonString read(QStringLiteral("2024-05-01T12:30:00.250-05:00"));
  EXPECT_TRUE(read.IsDateTime());
  // The tolerance of 1e-9 day is about 0.09 ms, fine enough to prove that the fraction of a second
  // was read.
  EXPECT_NEAR(read.AsDateTime(), may1 + noon30 + 0.25 / 86400.0, 1e-9);
  EXPECT_EQ(read.AsDateTimeOffset(), -300);

  struct Case {
    const char* text;
    bool isDateTime;
    int32_t offset;
  };
  // A zone is required, either Z or an offset with a colon, and hours stop at 23 in both time and
  // offset. The date must exist: 29 February passes in 2024 but not in 2023.
  const Case cases[] = {
      {"2024-05-01 12:30:00Z", true, 0},
      {"2024-05-01t12:30:00z", true, 0},
      {"2024-05-01T12:30:00.1234567+02:00", true, 120},
      {"2024-02-29T00:00:00+23:59", true, 1439},
      {"2024-05-01T12:30:00", false, 0},
      {"2024-05-01T24:00:00Z", false, 0},
      {"2023-02-29T00:00:00Z", false, 0},
      {"2024-13-01T00:00:00Z", false, 0},
      {"2024-05-01T12:30:00.Z", false, 0},
      {"2024-05-01T12:30:00+24:00", false, 0},
      {"2024-05-01T12:30:00+0200", false, 0},
      {"2024-05-01T12:30:00ZZ", false, 0},
      {"0000-01-01T00:00:00Z", false, 0},
      {"2024-05-01X12:30:00Z", false, 0},
  };
  for (const auto& c : cases) {
    TJsonString value(QString::fromLatin1(c.text));
    EXPECT_EQ(value.IsDateTime(), c.isDateTime) << c.text;
    // The offset is asked for just when the text is a date-time, because AsDateTimeOffset raises
    // otherwise.
    if (c.isDateTime) {
      EXPECT_EQ(value.AsDateTimeOffset(), c.offset) << c.text;
    }
  }
  double value = 0;
  int32_t offset = 0;
  ASSERT_TRUE(TryReadJsonDateTime(QStringLiteral("2024-05-01T12:30:00.5Z"), value, offset));
  EXPECT_NEAR(value, may1 + noon30 + 0.5 / 86400.0, 1e-9);

  TJsonString plain(QStringLiteral("not a date"));
  // DateTime and DateTimeOffset give 0 for text that is no date-time, where the As forms raise. A
  // caller that must tell 0 from a failure needs IsDateTime or the As forms.
  EXPECT_EQ(plain.DateTime(), 0.0);
  EXPECT_EQ(plain.DateTimeOffset(), 0);
  EXPECT_EQ(ErrorOf([&] { plain.AsDateTime(); }), QStringLiteral("JSON date/time required"));
  EXPECT_EQ(ErrorOf([&] { TJsonNumber(1).AsDateTimeOffset(); }), QStringLiteral("JSON date/time required"));
  EXPECT_FALSE(TJsonNumber(1).IsDateTime());
}
