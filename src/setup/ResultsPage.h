#pragma once

// The Session Results page: the column editor of the main window's results grid (the grid's titles
// are the state; both lists are rebuilt from it) and the results options.

#include <QComboBox>

#include "widgets/SetupPage.h"

struct Session;

class ColourLabel;
class MirrorBinder;
class NumericField;
class QListWidget;
class QPushButton;

// The section box: fills itself with the track's section names when it drops down.
class SectionBox : public QComboBox {
  Q_OBJECT
 public:
  SectionBox(Session& session, QWidget* parent) : QComboBox(parent), session_(session) {}
  void showPopup() override;
  // Adds every section name of the track not listed yet, in track order; the text stays.
  void UpdateSectionsList();

 private:
  Session& session_;
};

class ResultsPage : public SetupPage {
  Q_OBJECT

 public:
  ResultsPage(SetupFrame& frame, QWidget* parent = nullptr);

  void Refresh() override;
  void Apply() override;
  void Stretch() override;

  void addField();
  void removeField();
  void MoveSelected(int step);
  void addTopAverageLaptimes();
  void AddCustomField();
  void UpdateHint(QListWidget* list);

  QListWidget* lbxFields = nullptr;
  QListWidget* lbxSelected = nullptr;
  NumericField* edtTopLaps = nullptr;
  QComboBox* cbxFieldType = nullptr;
  SectionBox* cbxFieldSection = nullptr;
  NumericField* edtResultsDigits = nullptr;
  NumericField* edtHoldTime = nullptr;
  ColourLabel* labResultsFont = nullptr;

 private:
  // The grid's titles into the selected list; empty-titled columns go (one column stays).
  void RefreshFieldLists();
  // A new last column titled `code`; false when there is no grid.
  bool AppendColumn(const QString& code);

  MirrorBinder* mirrors_ = nullptr;
};
