#pragma once

// The General page: the timing-feed connection with its server address history, the general
// numbers and thresholds, the follow cars, the session filter, the main window's general options
// and its colour labels.

#include <QComboBox>
#include <QStringList>
#include <map>

#include "widgets/SetupPage.h"

class ColourLabel;
class MirrorBinder;
class NumericField;
class QCheckBox;
class QLineEdit;
class QPushButton;
class RadioGroup;

// "Use Local IP": fills itself with the machine's addresses when it drops down.
class LocalAddressBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  void showPopup() override;
};

class GeneralPage : public SetupPage {
  Q_OBJECT

 public:
  GeneralPage(SetupFrame& frame, QWidget* parent = nullptr);

  void Refresh() override;
  void Apply() override;
  void PageShown() override;

  // Leaving the address or port box: the connection change, then the history.
  void UpdateConnectionSettings();
  // The connection change; false when the feed did not take it. Nothing when the pair is unchanged.
  bool ApplyConnection();
  // The history with the address box's text on top, written to the history file.
  void UpdateHistory();
  void LoadHistory(const QString& fileName);
  QStringList History() const;
  void SetConnectionFields(const QString& logPath, const QString& databasePath, const QString& address,
                           const QString& port);
  void ResetInput();
  void SetZidAvailable(bool available);

  QComboBox* edtAddress = nullptr;
  NumericField* edtPort = nullptr;
  LocalAddressBox* cbxLocalAddr = nullptr;
  QLineEdit* edtLogPath = nullptr;
  QLineEdit* edtDatabasePath = nullptr;
  NumericField* edtPaceThreshold = nullptr;
  NumericField* edtHighlightCar = nullptr;
  NumericField* edtSessionFilter = nullptr;
  NumericField* edtRowsToShade = nullptr;
  RadioGroup* rdoTimeDistance = nullptr;
  QCheckBox* ck01ms = nullptr;
  QPushButton* btnApply = nullptr;
  QPushButton* btnResetInput = nullptr;
  QPushButton* btnLaunchTS = nullptr;
  QPushButton* btnLogPath = nullptr;
  QPushButton* btnDatabasePath = nullptr;
  QPushButton* btnDeleteLogfiles = nullptr;
  QPushButton* btnDeleteSessionFiles = nullptr;
  std::map<QString, ColourLabel*> Labels;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RefreshLabels();
  void ColourCommand(const QString& command, bool refresh);

  MirrorBinder* mirrors_ = nullptr;
  std::map<QString, NumericField*> edits_;
};
