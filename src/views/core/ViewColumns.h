#pragma once

// What the running order and the pit lane monitor share: their column-title files, the car key of a
// coded cell, the class filter of their popups and the cell look their drawing returns.

#include <QDate>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>

#include "utils/Colours.h"
#include "views/core/FieldsFiles.h"
#include "views/core/RunningOrderTypes.h"

class CellTable;

// Loads a column file into the title row (the first `count` titles); an unreadable one is moved
// aside and the titles stay. False when it was unreadable.
bool LoadTitleRow(CellTable& grid, const QString& path, const QString& base, int count);

// A car number read back from a coded cell: the first "G", "Y", "U", "K", "P" and "*" removed, in
// that order, and trimmed.
QString CarKeyOf(QString text);

// Removes the first occurrence of what from text; true when there was one.
bool RemoveFirst(QString& text, QStringView what);

// "SC" at the start or at the second character: drawn as a safety car.
bool LooksLikeSafetyCar(const QString& key);

// The class filter of the popups: with two or more classes a car passes unless the class item of its
// class exists and is unchecked (a class not listed yet hides nothing); with fewer every car passes.
bool ClassItemChecked(const ClassChecks& classes, const QString& className, int32_t classCount);

// What a view's cell drawing chose for one cell.
struct ViewCellStyle {
  bool Painted = false;  // false: the grid's own drawing
  TColor Brush = clWindow;
  TColor Font = clWindowText;
  QString Text;
  bool PitFrame = false;  // a blue frame two pixels wide round the cell
  Qt::Alignment Alignment = Qt::AlignRight | Qt::AlignVCenter;
};

// The width of a sample text in the grid's font, or an estimate when no font is at hand.
using TextWidthFn = std::function<int(const QString&)>;
int EstimatedTextWidth(const QString& text);
