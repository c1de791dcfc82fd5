#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

// A failing comparison of texts shows the texts, not the bytes of their characters.
TEST(QtPrinters, FailureMessagesShowTextsAsText) {
  EXPECT_EQ(::testing::PrintToString(QStringLiteral("95123 Ö")), "\"95123 Ö\"");
  EXPECT_EQ(::testing::PrintToString(QStringList{QStringLiteral("2"), QString()}), "{\"2\", \"\"}");
  EXPECT_EQ(::testing::PrintToString(QStringList{}), "{}");
}
