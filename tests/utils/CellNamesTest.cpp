/*
 * Checks the conversion between column numbers and spreadsheet letters in both directions, and the
 * row read from a cell reference.
 */
#include <gtest/gtest.h>

#include "utils/CellNames.h"

TEST(CellNames, LettersNumbersAndRows) {
  struct Case {
    int n;
    const char* letters;
  };
  const Case cases[] = {{1, "A"},    {26, "Z"},    {27, "AA"}, {52, "AZ"}, {53, "BA"},
                        {702, "ZZ"}, {703, "AAA"}, {0, ""},    {-4, ""}};
  for (const Case& c : cases) EXPECT_EQ(ColumnLetters(c.n), c.letters) << c.n;
  // 18278 = 26 + 676 + 17576, so the loop covers each name of one to three letters.
  for (int n = 1; n <= 18278; ++n) ASSERT_EQ(ColumnNumber(ColumnLetters(n)), n);
  EXPECT_EQ(ColumnLetters(18278), "ZZZ");
  EXPECT_EQ(ColumnNumber("AB"), 28);
  EXPECT_EQ(ColumnNumber("ab12"), 28);

  struct RowCase {
    const char* ref;
    int row;
  };
  const RowCase rows[] = {{"AB12", 12}, {"12", 12}, {"AB", 0}, {"A1B", 0}, {" c7 ", 7}};
  for (const RowCase& c : rows) EXPECT_EQ(CellRow(c.ref), c.row) << c.ref;
}
