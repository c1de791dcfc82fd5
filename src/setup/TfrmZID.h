#pragma once

// The ZID V2 client's window: a view of the session host's ZidClient (which does all the work and
// outlives no host), binding its controls to it, and the main window's ZID peer. Closing it only
// hides it; the layout, the control values and [ZIDRelayClient] go to the settings file when it
// or its client goes, whichever goes first.

#include <QRect>
#include <QString>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "feeds/ZidClient.h"
#include "widgets/WindowRegistry.h"

class IniFile;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class SessionUi;
struct WindowContext;

inline constexpr char kZidWindowCaption[] = "ZID V2 Protocol";

// Where the right-anchored controls go in a client area of the given size (the status bar at the bottom).
struct ZidAnchoredRects {
  QRect btnReset, btnLogin, btnReplay, btnSend, cbxCommand, pgMain;
};
ZidAnchoredRects ZidAnchors(int clientWidth, int clientHeight, int statusBarHeight);

// The status bar's panel widths.
inline constexpr int kZidStatusPanelWidths[3] = {50, 100, 50};

class TfrmZID : public QWidget, public ZidPeer {
  Q_OBJECT

 public:
  // client: the host's (SessionHost::Zid). settingsFile: the program settings file (layout, values,
  // [ZIDRelayClient]); empty: none.
  TfrmZID(ZidClient& client, SessionUi& ui, const QString& settingsFile, QWidget* parent = nullptr);
  ~TfrmZID() override;

  // The client shown; only while it lives (its host's lifetime).
  ZidClient& Client() { return *client_; }
  // Writes the layout, the values and [ZIDRelayClient] (also done when the window goes).
  void SaveSettings();

  // ZidPeer
  bool Connected() const override;
  bool Enabled() const override;
  QString StateText() const override;
  void StartHealthTimer() override;
  // The main window's commands (the session status joined again, "Display ZID") reach the client
  // and the window through these.
  void SendCommand(const QString& line) override;
  void ShowWindow() override;

  // Copies the client's options into the controls (signals held back).
  void ShowOptions();

  QCheckBox* ckZID = nullptr;
  QComboBox* cbxZIDServer = nullptr;
  QLineEdit* edtZIDPort = nullptr;
  QCheckBox* ckSSL = nullptr;
  QLineEdit* edtUserName = nullptr;
  QLineEdit* edtPassword = nullptr;
  QCheckBox* ckPassword = nullptr;
  QPushButton* btnLogin = nullptr;
  QPushButton* btnReset = nullptr;
  QPushButton* btnRefresh = nullptr;
  QPushButton* btnReplay = nullptr;
  QComboBox* cbxCommand = nullptr;
  QPushButton* btnSend = nullptr;
  QCheckBox* ckTiming = nullptr;
  QCheckBox* ckTimingPitInOut = nullptr;
  QCheckBox* ckTimingStints = nullptr;
  QCheckBox* ckLiveEvents = nullptr;
  QCheckBox* ckTimingLoops = nullptr;
  QCheckBox* ckWeather = nullptr;
  QCheckBox* ckRaceControl = nullptr;
  QCheckBox* cktelemEvent = nullptr;
  QCheckBox* ckGPS = nullptr;
  QCheckBox* ckRGPS = nullptr;
  QCheckBox* ckProcessZID = nullptr;
  QCheckBox* ckZIDThread = nullptr;
  QCheckBox* ckZIDPriority = nullptr;
  QCheckBox* ckIgnoreClassColors = nullptr;
  QCheckBox* ckUseLightColors = nullptr;
  QCheckBox* ckZIDRelayServer = nullptr;
  QLineEdit* edtZIDRelayServerPort = nullptr;
  QLineEdit* edtCertificatePin = nullptr;
  QTabWidget* pgMain = nullptr;
  QPlainTextEdit* mmoResults = nullptr;
  QCheckBox* ckDisplayLog = nullptr;
  QCheckBox* ckVerboseLog = nullptr;
  QTreeWidget* TreeView = nullptr;
  QCheckBox* ckDisplayJSON = nullptr;
  QMenu* ppmTree = nullptr;
  QPlainTextEdit* mmoZidStats = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* StatusPanels[3] = {nullptr, nullptr, nullptr};
  QMenu* ppmZID = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void WireControls();
  void WireClient();
  void ReadControls();
  void ApplyPasswordMasking();
  // The password from the desktop's secret store (or as an earlier version left it in the settings
  // file); kept there when it changes. StorePassword is true once the store holds the password.
  void LoadPassword(IniFile& ini);
  bool StorePassword(bool tell);
  void PlaceAnchored();
  void AddTreeNode(const ZidTreeNode& node, QTreeWidgetItem* parent);
  QCheckBox* Box(const QString& name, const QString& caption, int x, int y, bool ticked);

  // A pin typed or cleared by the user, once confirmed.
  void ApplyCertificatePin();

  SessionUi& ui_;
  bool applyingPin_ = false;
  std::optional<QString> storedPassword_;  // what the secret store holds, once known
  bool secretStoreTold_ = false;
  // Saves the settings and lets go of the client (the window or the client goes).
  void ReleaseClient();
  QPointer<ZidClient> client_;
  QString settingsFile_;
};

// Makes the program's ZID window beside the main window and makes it the main window's ZID peer.
void MakeZidWindow(WindowContext& context);
