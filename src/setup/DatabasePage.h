#pragma once

// The Database page: any table of the session database in an editable grid with a navigator, a
// typed query, a session restored from a SessionInfo row or from a file, and another session file
// merged into the open one. What it computes lives in setup/core/DatabaseTools.

#include <memory>

#include "widgets/SetupPage.h"

class DataGrid;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class SqliteTable;
class StringGrid;

class DatabasePage : public SetupPage {
  Q_OBJECT

 public:
  explicit DatabasePage(SetupFrame& frame, QWidget* parent = nullptr);
  ~DatabasePage() override;

  void PageShown() override { tabDatabaseShow(); }

  // The table list from the open session database.
  void tabDatabaseShow();
  void cbxTablesChange();
  void UpdateCustomQuery();
  // Whether the popup offers "Select Session" (the Tables sheet shows SessionInfo).
  void ppmDatabasePopup();
  void mnuResizeGridClick();
  void SelectSession();
  void btnSelectDatabaseClick();
  void MergeSessions();
  bool Restoring() const;

  QPushButton* btnSelectDatabase = nullptr;
  QPushButton* btnMergeSessions = nullptr;
  QTabWidget* pgDatabaseTables = nullptr;
  QComboBox* cbxTables = nullptr;
  DataGrid* dbgSelectedTable = nullptr;
  QLineEdit* edtCustomQuery = nullptr;
  StringGrid* dbgCustomQuery = nullptr;
  QMenu* ppmDatabase = nullptr;
  QAction* mnuSelectSession = nullptr;
  QAction* mnuResizeGrid = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetRestoring(bool restoring);
  // Lets go of the shown table before the database under it is replaced.
  void DropTable();
  QWidget* Navigator(QWidget* parent);

  std::unique_ptr<SqliteTable> selectedTable_;
};
