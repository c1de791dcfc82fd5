#pragma once

// What the pit strategy tests share: readable texts in failure messages and a small race.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
