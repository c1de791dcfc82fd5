#pragma once

// The report pages' rules without their windows: how typed laps and times are read and shown
// again, and how check-list captions stand for the report windows' submenu items.

#include <QString>
#include <cstdint>
#include <optional>

// Laps to compare: "10" a lap count (10.0); "50%" and "0.5" the fraction 0.5 (a value above 1 with
// "%" or "." is a percentage). Empty text or letters: nullopt.
std::optional<double> LapsToCompareFromText(const QString& text);
// Above 1 the laps rounded half to even ("10"); else a percentage without decimals ("50%").
QString LapsToCompareText(double value);

// Stints times: time text with ":" ("3:00:00"), else seconds ("90"), as ms x timeScale rounded half
// to even; nullopt for unreadable text or a value outside the Integer range.
std::optional<int32_t> StintsTimeFromText(const QString& text, int32_t timeScale);
// Compact time text without decimals ("3:00:00", "1:30", "45", "0").
QString StintsTimeText(int32_t stored, int32_t timeScale);

// F3's laps to average: a fraction above 0 as a percentage with 2 decimals ("50.00%"), else the count.
QString LapsToAverageText(int32_t count, double fraction);

enum class ReportList { Classes, Ratings, TrimmedRatings, Plain };
// A submenu caption as a list shows it: empty classes "N/A", empty ratings "Not Rated".
QString ListCaption(const QString& caption, ReportList list);
// A list item's text back to the caption it stands for ("Not Rated" in a rating list is empty).
QString CaptionOfListItem(const QString& text, ReportList list);
// Menu captions compared without case and accelerator "&".
bool SameCaption(const QString& a, const QString& b);
