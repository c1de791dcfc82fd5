#pragma once

// The results grid's column codes: the exact codes in the order they are compared, the column
// editor's list, and how a title that is no exact code is matched (the prefix and section rules).

#include <QString>
#include <QStringList>
#include <cstdint>

#include "grids/cells/ResultColumns.h"

struct ResultCode {
  const char* Code;
  ResultRenderer Renderer;  // null: a column of a later results issue, written as an empty cell
};

// The exact codes, in comparison order (140 entries).
const ResultCode* ResultCodes();
int ResultCodeCount();
// Index into ResultCodes() of the first code equal to the title (case-sensitive), -1 when none.
int FindResultCode(const QString& title);
// The codes the column editor offers, in its order.
QStringList ResultEditorCodes();

// How a title that is no exact code is matched.
enum class ResultTitleRule {
  None,
  FTime,
  Lap,
  LRank,
  QRank,
  Top,
  Section,
  BestLapSection,
  BestLapSectionDelta,
  BestSection,
  BestSectionDelta
};
struct ResultTitleMatch {
  ResultTitleRule Rule = ResultTitleRule::None;
  int32_t N = 0;           // the number of a prefix rule, or the section index
  bool NumberRead = true;  // false when a prefix rule's number cannot be read
};
// The rule for a title; `laps` is the car's laps (TOP_ with "%").
ResultTitleMatch MatchResultTitle(Session& session, const QString& title, int32_t laps);
