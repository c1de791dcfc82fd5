/*
 * Builds the ZID window by hand and keeps it in step with a ZidClient, which does the network work
 * and owns the options. Settings travel both ways: ShowOptions writes the client's options into
 * the controls, and ReadControls copies the controls back before a client handler runs. Client
 * signals feed the log, the JSON tree, the statistics, the status panels and the channel colours.
 * The constructor must build the controls, load the settings, and wire the signals in that order,
 * so that no handler runs during loading. ReleaseClient ends the link once, saving the settings
 * while the client still stands. The password takes its own path through the secret store, and the
 * certificate pin changes only after the user confirms it.
 */
#include "setup/TfrmZID.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "setup/core/SecretStore.h"
#include "widgets/FormLayout.h"
#include "widgets/MainServices.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

constexpr int kMargin = 5;
constexpr int kButtonWidth = 75;
constexpr int kRowHeight = 25;
// Tops of the rows. The check box rows from kRow3 to kRow6 stand 24 apart, the rows with edits and
// buttons 30, so moving one row means moving those below it too.
constexpr int kRow1 = 8, kRow2 = 38, kRow3 = 68, kRow4 = 92, kRow5 = 116, kRow6 = 140, kCommandRow = 170;
// The command row ends at 170 + 25 = 195, which leaves 7 pixels above the tabs.
constexpr int kPagesTop = 202;
constexpr int kMemoLines = 5000;  // the log memo keeps the newest lines only

// The password box shows "*" for every character, whatever the style's own mask.
class StarPasswordStyle : public QProxyStyle {
 public:
  // Answers one hint itself and passes the rest to the base style, so the edit otherwise looks
  // like its neighbours.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// Both the settings section and the window's object name, so a change here loses the values saved
// under the old name.
const QString kSection = QStringLiteral("frmZID");
// The password lives in the desktop's secret store under this name; the settings file says only
// that it is kept there. Earlier versions wrote it into the settings file as the edit's text.
const QString kSecretKey = QStringLiteral("ZID password");
// Written once StorePassword has returned true. LoadPassword takes it as the sign that the store
// is worth asking.
const QString kPasswordInStoreKey = QStringLiteral("PasswordInSecretStore");
const QString kPlainPasswordKey = QStringLiteral("edtPassword");

}  // namespace

// Computes the places of the controls that follow the window's right and bottom edges, without
// touching a widget. For 660 x 520 with a 20 pixel status bar, Reset starts at 660 - 5 - 75 = 580,
// Login and Replay at 580 - 5 - 75 = 500, the command box is 580 - 5 - 8 = 567 wide, and the tabs
// are 650 x 293.
ZidAnchoredRects ZidAnchors(int clientWidth, int clientHeight, int statusBarHeight) {
  ZidAnchoredRects r;
  r.btnReset = QRect(clientWidth - kMargin - kButtonWidth, kRow1, kButtonWidth, kRowHeight);
  r.btnLogin = QRect(r.btnReset.x() - kMargin - kButtonWidth, kRow1, kButtonWidth, kRowHeight);
  r.btnReplay = QRect(r.btnLogin.x(), kRow2, kButtonWidth, kRowHeight);
  r.btnSend = QRect(clientWidth - kMargin - kButtonWidth, kCommandRow, kButtonWidth, kRowHeight);
  r.cbxCommand = QRect(8, kCommandRow, r.btnSend.x() - kMargin - 8, kRowHeight);
  // The height is held at zero, since a window lower than the tabs' top plus the bar would
  // otherwise give a negative one: 200 - 20 - 5 - 202 = -27.
  r.pgMain = QRect(kMargin, kPagesTop, clientWidth - 2 * kMargin,
                   std::max(0, clientHeight - statusBarHeight - kMargin - kPagesTop));
  return r;
}

// Shows the client's options first, then lays the settings file over the controls, then copies the
// result back with ReadControls. If loading fails part way, the options take whatever the controls
// hold by then. An empty settingsFile skips both loading and saving.
TfrmZID::TfrmZID(ZidClient& client, SessionUi& ui, const QString& settingsFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), ui_(ui), client_(&client), settingsFile_(settingsFile) {
  setObjectName(kSection);
  setWindowTitle(QLatin1String(kZidWindowCaption));
  BuildControls();
  ShowOptions();
  resize(660, 520);
  if (!settingsFile_.isEmpty()) {
    try {
      IniFile ini(settingsFile_);
      LoadFormLayout(*this, ini, ui);
      // The ping interval of the last run holds until a login answer sets one.
      const int32_t ping = ini.ReadInteger(kSection, QStringLiteral("tmrPing"), client_->Options().PingInterval);
      // Zero and negative values are passed over, because a QTimer with interval 0 fires on every
      // pass of the event loop.
      if (ping > 0) client_->Options().PingInterval = ping;
      client_->PingTimer().setInterval(client_->Options().PingInterval);
      client_->LoadSettings(settingsFile_);
      LoadPassword(ini);
    } catch (const std::exception&) {
      // An unreadable settings file leaves the defaults.
      LogCaughtFault(QStringLiteral("loading the ZID settings"));
    }
    ReadControls();
  }
  // This sets the period but does not start the timer. StartHealthTimer does that through the
  // client.
  client_->HealthTimer().setInterval(ZidClient::kHealthInterval);
  ApplyPasswordMasking();
  WireControls();
  WireClient();
  // Qt holds back the resize event of a window that is not yet shown, so the anchored controls
  // need this first placing.
  PlaceAnchored();
}

TfrmZID::~TfrmZID() { ReleaseClient(); }

// Runs from the client's Closing signal or from the destructor, whichever comes first, and the
// second call finds client_ null and returns. Saving must come before client_ is cleared, because
// SaveSettings does nothing without a client. Stopping the ping timer does not lose its interval,
// which is saved afterwards.
void TfrmZID::ReleaseClient() {
  if (!client_) return;
  client_->PingTimer().stop();
  SaveSettings();
  // Its last signals must not reach controls being destroyed.
  client_->disconnect(this);
  client_ = nullptr;
}

void TfrmZID::SaveSettings() {
  if (settingsFile_.isEmpty() || !client_) return;
  try {
    {
      // The inner block ends this IniFile before the client is given the same path, so the two do
      // not hold the file at the same time.
      IniFile ini(settingsFile_);
      ini.WriteInteger(kSection, QStringLiteral("tmrPing"), client_->PingTimer().interval());
      SaveFormLayout(*this, ini, true);
      // At the end of the window's life nothing is asked or told.
      if (StorePassword(false)) {
        ini.DeleteKey(kSection, kPlainPasswordKey);
        ini.WriteBool(kSection, kPasswordInStoreKey, true);
        ini.UpdateFile();
      }
    }
    client_->SaveSettings(settingsFile_);
  } catch (const std::exception&) {
    // A settings file that cannot be written loses this run's layout, nothing else.
    LogCaughtFault(QStringLiteral("saving the ZID settings"));
  }
}

// Makes a check box that fits its caption. The object name matters: the ChannelColor handler finds
// the box by it.
QCheckBox* TfrmZID::Box(const QString& name, const QString& caption, int x, int y, bool ticked) {
  auto* box = new QCheckBox(caption, this);
  box->setObjectName(name);
  box->setChecked(ticked);
  // Without a filled background, the palette colour that ChannelColor sets would not be seen.
  box->setAutoFillBackground(true);
  box->adjustSize();
  box->move(x, y + 2);
  return box;
}

// Creates the controls with the values of a default ZidOptions and places the fixed rows. The
// controls that follow the window's size get their places later from PlaceAnchored, which needs
// all of them to exist.
void TfrmZID::BuildControls() {
  const ZidOptions defaults;
  // Lays out a row from the left, each control at its natural width.
  auto row = [](std::initializer_list<QWidget*> widgets, int y) {
    int x = 8;
    for (QWidget* w : widgets) {
      // Captions get their natural width; edits keep the width they were made with.
      const bool caption = qobject_cast<QCheckBox*>(w) || qobject_cast<QLabel*>(w);
      // A caption is widened but never narrowed, which keeps the spare width given to the relay
      // box for its longer text.
      if (caption && w->width() < w->sizeHint().width()) w->resize(w->sizeHint().width(), w->height());
      // Centres the control in its row. An edit is 25 - 2 = 23 high, so in the row at 8 it sits at
      // 9.
      w->move(x, y + (kRowHeight - w->height()) / 2);
      x += w->width() + 8;
    }
  };
  auto label = [this](const QString& text) {
    auto* l = new QLabel(text, this);
    l->adjustSize();
    return l;
  };
  auto edit = [this](const QString& name, const QString& text, int width) {
    auto* e = new QLineEdit(text, this);
    e->setObjectName(name);
    e->resize(width, kRowHeight - 2);
    return e;
  };
  auto button = [this](const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->resize(kButtonWidth, kRowHeight);
    return b;
  };

  ckZID = Box(QStringLiteral("ckZID"), QStringLiteral("ZID"), 0, 0, defaults.ckZID);
  cbxZIDServer = new QComboBox(this);
  cbxZIDServer->setObjectName(QStringLiteral("cbxZIDServer"));
  cbxZIDServer->setEditable(true);
  // Pressing Enter does not add the text to the list. The list is filled from the client's
  // ServerHistory by ShowOptions.
  cbxZIDServer->setInsertPolicy(QComboBox::NoInsert);
  cbxZIDServer->resize(190, kRowHeight - 2);
  cbxZIDServer->lineEdit()->setPlaceholderText(QStringLiteral("server"));
  edtZIDPort = edit(QStringLiteral("edtZIDPort"), defaults.edtZIDPort, 55);
  ckSSL = Box(QStringLiteral("ckSSL"), QStringLiteral("SSL"), 0, 0, defaults.ckSSL);
  row({ckZID, label(QStringLiteral("Server")), cbxZIDServer, label(QStringLiteral("Port")), edtZIDPort, ckSSL}, kRow1);

  edtUserName = edit(QStringLiteral("edtUserName"), defaults.edtUserName, 120);
  edtPassword = edit(QStringLiteral("edtPassword"), defaults.edtPassword, 120);
  // Kept in the desktop's secret store, never with the window's settings.
  edtPassword->setProperty("secret", true);
  edtPassword->setStyle(new StarPasswordStyle);
  // setStyle does not take ownership, so the edit is made the parent and the style is deleted
  // along with it.
  edtPassword->style()->setParent(edtPassword);
  ckPassword = Box(QStringLiteral("ckPassword"), QStringLiteral("Password"), 0, 0, false);
  ckPassword->setToolTip(QStringLiteral("Show/Hide password"));
  row({label(QStringLiteral("User")), edtUserName, edtPassword, ckPassword}, kRow2);
  // The user box lines up with the server box above it.
  const int shift = cbxZIDServer->x() - edtUserName->x();
  for (QWidget* w :
       {static_cast<QWidget*>(edtUserName), static_cast<QWidget*>(edtPassword), static_cast<QWidget*>(ckPassword)})
    w->move(w->x() + shift, w->y());

  btnLogin = button(QStringLiteral("btnLogin"), QStringLiteral("Login"));
  btnReset = button(QStringLiteral("btnReset"), QStringLiteral("Reset"));
  btnRefresh = button(QStringLiteral("btnRefresh"), QStringLiteral("Refresh"));
  btnReplay = button(QStringLiteral("btnReplay"), QStringLiteral("Replay"));
  btnReplay->setContextMenuPolicy(Qt::CustomContextMenu);

  ckTiming = Box(QStringLiteral("ckTiming"), QStringLiteral("Timing"), 0, 0, defaults.ckTiming);
  ckTimingPitInOut =
      Box(QStringLiteral("ckTimingPitInOut"), QStringLiteral("Pit In/Out"), 0, 0, defaults.ckTimingPitInOut);
  ckTimingStints = Box(QStringLiteral("ckTimingStints"), QStringLiteral("Stints"), 0, 0, defaults.ckTimingStints);
  ckLiveEvents = Box(QStringLiteral("ckLiveEvents"), QStringLiteral("Live Events"), 0, 0, defaults.ckLiveEvents);
  ckTimingLoops = Box(QStringLiteral("ckTimingLoops"), QStringLiteral("TimingLoops"), 0, 0, defaults.ckTimingLoops);
  row({ckTiming, ckTimingPitInOut, ckTimingStints, ckLiveEvents, ckTimingLoops}, kRow3);
  ckWeather = Box(QStringLiteral("ckWeather"), QStringLiteral("Weather"), 0, 0, defaults.ckWeather);
  ckRaceControl = Box(QStringLiteral("ckRaceControl"), QStringLiteral("Teskaro"), 0, 0, defaults.ckRaceControl);
  cktelemEvent = Box(QStringLiteral("cktelemEvent"), QStringLiteral("telem"), 0, 0, defaults.cktelemEvent);
  ckGPS = Box(QStringLiteral("ckGPS"), QStringLiteral("GPS"), 0, 0, defaults.ckGPS);
  ckRGPS = Box(QStringLiteral("ckRGPS"), QStringLiteral("RGPS"), 0, 0, defaults.ckRGPS);
  row({ckWeather, ckRaceControl, cktelemEvent, ckGPS, ckRGPS}, kRow4);
  ckProcessZID = Box(QStringLiteral("ckProcessZID"), QStringLiteral("Process ZID"), 0, 0, defaults.ckProcessZID);
  ckZIDThread = Box(QStringLiteral("ckZIDThread"), QStringLiteral("Thread"), 0, 0, defaults.ckZIDThread);
  ckZIDPriority = Box(QStringLiteral("ckZIDPriority"), QStringLiteral("ZID Priority"), 0, 0, defaults.ckZIDPriority);
  ckZIDPriority->setToolTip(QStringLiteral("Use ZID data before RMON"));
  ckIgnoreClassColors = Box(QStringLiteral("ckIgnoreClassColors"), QStringLiteral("Ignore Class Colors"), 0, 0,
                            defaults.ckIgnoreClassColors);
  ckUseLightColors =
      Box(QStringLiteral("ckUseLightColors"), QStringLiteral("Light Class Colors"), 0, 0, defaults.ckUseLightColors);
  row({ckProcessZID, ckZIDThread, ckZIDPriority, ckIgnoreClassColors, ckUseLightColors}, kRow5);
  ckZIDRelayServer =
      Box(QStringLiteral("ckZIDRelayServer"), QStringLiteral("Relay (00)"), 0, 0, defaults.ckZIDRelayServer);
  ckZIDRelayServer->setText(QStringLiteral("Relay"));  // wide enough for "Relay (n)"
  edtZIDRelayServerPort = edit(QStringLiteral("edtZIDRelayServerPort"), defaults.edtZIDRelayServerPort, 55);
  edtCertificatePin = edit(QStringLiteral("edtCertificatePin"), defaults.CertificatePin, 330);
  edtCertificatePin->setPlaceholderText(QStringLiteral("SHA-256 fingerprint of the server's own certificate"));
  edtCertificatePin->setToolTip(QStringLiteral(
      "Trust a timing server whose certificate the system does not vouch for, by its SHA-256 fingerprint"));
  row({ckZIDRelayServer, edtZIDRelayServerPort, label(QStringLiteral("Certificate pin")), edtCertificatePin}, kRow6);

  cbxCommand = new QComboBox(this);
  cbxCommand->setObjectName(QStringLiteral("cbxCommand"));
  cbxCommand->setEditable(true);
  cbxCommand->setInsertPolicy(QComboBox::NoInsert);
  cbxCommand->lineEdit()->setPlaceholderText(QStringLiteral("Command"));
  btnSend = button(QStringLiteral("btnSend"), QStringLiteral("Send"));

  pgMain = new QTabWidget(this);
  pgMain->setObjectName(QStringLiteral("pgMain"));
  // The tab pages are made without a parent because addTab gives them to the tab widget.
  auto* tsLog = new QWidget;
  tsLog->setObjectName(QStringLiteral("tsLog"));
  auto* logLayout = new QVBoxLayout(tsLog);
  auto* logBoxes = new QHBoxLayout;
  ckDisplayLog = new QCheckBox(QStringLiteral("Display Log"));
  ckDisplayLog->setObjectName(QStringLiteral("ckDisplayLog"));
  ckDisplayLog->setChecked(defaults.ckDisplayLog);
  ckVerboseLog = new QCheckBox(QStringLiteral("Verbose"));
  ckVerboseLog->setObjectName(QStringLiteral("ckVerboseLog"));
  ckVerboseLog->setChecked(defaults.ckVerboseLog);
  logBoxes->addWidget(ckDisplayLog);
  logBoxes->addWidget(ckVerboseLog);
  logBoxes->addStretch();
  mmoResults = new QPlainTextEdit;
  mmoResults->setObjectName(QStringLiteral("mmoResults"));
  mmoResults->setReadOnly(true);
  mmoResults->setMaximumBlockCount(kMemoLines);
  mmoResults->setLineWrapMode(QPlainTextEdit::NoWrap);
  logLayout->addLayout(logBoxes);
  logLayout->addWidget(mmoResults);
  pgMain->addTab(tsLog, QStringLiteral("Log"));

  auto* tsJSON = new QWidget;
  tsJSON->setObjectName(QStringLiteral("tsJSON"));
  auto* jsonLayout = new QVBoxLayout(tsJSON);
  ckDisplayJSON = new QCheckBox(QStringLiteral("Display JSON"));
  ckDisplayJSON->setObjectName(QStringLiteral("ckDisplayJSON"));
  ckDisplayJSON->setChecked(defaults.ckDisplayJSON);
  TreeView = new QTreeWidget;
  TreeView->setObjectName(QStringLiteral("TreeView"));
  TreeView->setHeaderHidden(true);
  TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  ppmTree = new QMenu(TreeView);
  ppmTree->setObjectName(QStringLiteral("ppmTree"));
  QAction* clear = ppmTree->addAction(QStringLiteral("Clear"));
  clear->setObjectName(QStringLiteral("mnuClearJSON"));
  connect(clear, &QAction::triggered, TreeView, &QTreeWidget::clear);
  jsonLayout->addWidget(ckDisplayJSON);
  jsonLayout->addWidget(TreeView);
  pgMain->addTab(tsJSON, QStringLiteral("JSON"));

  auto* tsStats = new QWidget;
  tsStats->setObjectName(QStringLiteral("tsStats"));
  auto* statsLayout = new QVBoxLayout(tsStats);
  mmoZidStats = new QPlainTextEdit;
  mmoZidStats->setObjectName(QStringLiteral("mmoZidStats"));
  mmoZidStats->setReadOnly(true);
  mmoZidStats->setLineWrapMode(QPlainTextEdit::NoWrap);
  statsLayout->addWidget(mmoZidStats);
  // This is the third tab, index 2. ReadControls tests that number to tell the client whether the
  // statistics are showing, so the order of the tabs must stay or the test must change with it.
  pgMain->addTab(tsStats, QStringLiteral("Stats"));

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel;
    StatusPanels[i]->setMinimumWidth(kZidStatusPanelWidths[i]);
    StatusPanels[i]->setFrameShape(QFrame::Panel);
    StatusPanels[i]->setFrameShadow(QFrame::Sunken);
    // The last panel takes the rest of the bar so the time and age are never cut.
    StatusBar->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
  }

  setContextMenuPolicy(Qt::CustomContextMenu);
  ppmZID = new QMenu(this);
  ppmZID->setObjectName(QStringLiteral("ppmZID"));
  QAction* clearTrack = ppmZID->addAction(QStringLiteral("Clear Track"));
  clearTrack->setObjectName(QStringLiteral("mnuClearTrack"));
  connect(clearTrack, &QAction::triggered, this, [this] { client_->ClearTrack(); });
}

// Does nothing once the client has been released.
void TfrmZID::SendCommand(const QString& line) {
  if (client_) client_->SendCommand(line);
}

// Works on the top-level window this widget sits in, which is itself unless it has been placed
// inside another. Showing comes first, since a hidden window cannot be raised or activated.
void TfrmZID::ShowWindow() {
  QWidget* shown = window();
  shown->show();
  shown->raise();
  shown->activateWindow();
}

// Copies the client's options into the controls, at start and whenever the client reports
// OptionsChanged.
void TfrmZID::ShowOptions() {
  const ZidOptions& o = client_->Options();
  // The signals must stay quiet while the controls are half updated. Otherwise setting the port
  // would run ReadControls, which would copy the old user name from its edit over the new one in
  // the options before it was shown.
  const QSignalBlocker blockers[] = {QSignalBlocker(cbxZIDServer), QSignalBlocker(cbxCommand),
                                     QSignalBlocker(edtZIDPort),   QSignalBlocker(edtUserName),
                                     QSignalBlocker(edtPassword),  QSignalBlocker(edtZIDRelayServerPort)};
  const std::pair<QCheckBox*, bool> boxes[] = {{ckZID, o.ckZID},
                                               {ckSSL, o.ckSSL},
                                               {ckTiming, o.ckTiming},
                                               {ckTimingPitInOut, o.ckTimingPitInOut},
                                               {ckTimingStints, o.ckTimingStints},
                                               {ckLiveEvents, o.ckLiveEvents},
                                               {ckTimingLoops, o.ckTimingLoops},
                                               {ckWeather, o.ckWeather},
                                               {ckRaceControl, o.ckRaceControl},
                                               {cktelemEvent, o.cktelemEvent},
                                               {ckGPS, o.ckGPS},
                                               {ckRGPS, o.ckRGPS},
                                               {ckProcessZID, o.ckProcessZID},
                                               {ckZIDThread, o.ckZIDThread},
                                               {ckZIDPriority, o.ckZIDPriority},
                                               {ckIgnoreClassColors, o.ckIgnoreClassColors},
                                               {ckUseLightColors, o.ckUseLightColors},
                                               {ckZIDRelayServer, o.ckZIDRelayServer},
                                               {ckDisplayLog, o.ckDisplayLog},
                                               {ckVerboseLog, o.ckVerboseLog},
                                               {ckDisplayJSON, o.ckDisplayJSON}};
  for (const auto& [box, ticked] : boxes) {
    const QSignalBlocker blocker(box);
    box->setChecked(ticked);
  }
  // The list is rebuilt only when the text or the number of entries differs, so a refresh that
  // changes neither leaves the cursor where the user has it. The text is set last because clearing
  // and filling the list changes it.
  if (cbxZIDServer->lineEdit()->text() != o.cbxZIDServer || cbxZIDServer->count() != o.ServerHistory.size()) {
    cbxZIDServer->clear();
    cbxZIDServer->addItems(o.ServerHistory);
    cbxZIDServer->setEditText(o.cbxZIDServer);
  }
  QStringList commands;
  for (int i = 0; i < cbxCommand->count(); ++i) commands << cbxCommand->itemText(i);
  if (commands != o.CommandHistory) {
    // The command being typed is not part of the options, so it is put aside and restored around
    // the rebuilding of the list.
    const QString text = cbxCommand->currentText();
    cbxCommand->clear();
    cbxCommand->addItems(o.CommandHistory);
    cbxCommand->setEditText(text);
  }
  edtZIDPort->setText(o.edtZIDPort);
  edtUserName->setText(o.edtUserName);
  edtPassword->setText(o.edtPassword);
  edtZIDRelayServerPort->setText(o.edtZIDRelayServerPort);
  {
    const QSignalBlocker blocker(edtCertificatePin);
    edtCertificatePin->setText(o.CertificatePin);
    // A fingerprint can be longer than the box is wide, so this shows its beginning rather than
    // its end.
    edtCertificatePin->setCursorPosition(0);
  }
}

// Takes the typed pin into the options, which ReadControls leaves alone for this field. Each way
// out after the guard ends in ShowOptions, so the edit shows the pin in force again after a bad
// entry, a refusal or a mere change of spelling.
void TfrmZID::ApplyCertificatePin() {
  // A message box takes the focus, which would finish the editing a second time.
  if (applyingPin_) return;
  applyingPin_ = true;
  // Clears the flag on every way out, early returns and exceptions included. Left set, it would
  // make all later edits of the pin be ignored.
  const struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{applyingPin_};
  ZidOptions& o = client_->Options();
  const QString typed = edtCertificatePin->text().trimmed();
  QString pin;
  // An empty box means "forget the pin", while an empty result from NormalizedFingerprint means
  // the text was not understood. The box is therefore tested first, to keep the two cases apart.
  if (!typed.isEmpty()) {
    pin = NormalizedFingerprint(typed);
    if (pin.isEmpty()) {
      ui_.ShowMessage(QStringLiteral("\"") + typed +
                      QStringLiteral("\" is not a SHA-256 fingerprint: 64 hexadecimal digits, in pairs that may be "
                                     "separated by colons. The pin stays as it was."));
      ShowOptions();
      return;
    }
  }
  // Nothing is asked when the pin is the same as before or when there was none and still is none.
  // The editing also finishes when the focus merely leaves the box, so this is a common case.
  if (SameFingerprint(pin, o.CertificatePin) || (pin.isEmpty() && o.CertificatePin.isEmpty())) {
    ShowOptions();
    return;
  }
  // The pin decides who receives the password: the user confirms the change.
  const QString question =
      pin.isEmpty() ? QStringLiteral("Forget the pinned certificate ") + o.CertificatePin +
                          QStringLiteral(
                              "? A ZID server the system's certificate store does not vouch for is then "
                              "asked about again.")
                    : QStringLiteral("Trust the ZID server whose certificate has the SHA-256 fingerprint ") + pin +
                          QStringLiteral(
                              " and send it the password? Compare it with the one the timing provider "
                              "gave you first.");
  if (ui_.Confirm(question)) {
    o.CertificatePin = pin;
    client_->AddMemo(pin.isEmpty() ? QStringLiteral("Certificate pin removed")
                                   : QStringLiteral("Certificate pinned: ") + pin);
  }
  ShowOptions();
}

// Takes a full copy of the controls, whichever one changed, so the client's handlers see a
// complete set of options. The certificate pin is left out because it needs the user's consent
// first.
void TfrmZID::ReadControls() {
  ZidOptions& o = client_->Options();
  o.ckZID = ckZID->isChecked();
  o.ckSSL = ckSSL->isChecked();
  o.ckTiming = ckTiming->isChecked();
  o.ckTimingPitInOut = ckTimingPitInOut->isChecked();
  o.ckTimingStints = ckTimingStints->isChecked();
  o.ckLiveEvents = ckLiveEvents->isChecked();
  o.ckTimingLoops = ckTimingLoops->isChecked();
  o.ckWeather = ckWeather->isChecked();
  o.ckRaceControl = ckRaceControl->isChecked();
  o.cktelemEvent = cktelemEvent->isChecked();
  o.ckGPS = ckGPS->isChecked();
  o.ckRGPS = ckRGPS->isChecked();
  o.ckProcessZID = ckProcessZID->isChecked();
  o.ckZIDThread = ckZIDThread->isChecked();
  o.ckZIDPriority = ckZIDPriority->isChecked();
  o.ckIgnoreClassColors = ckIgnoreClassColors->isChecked();
  o.ckUseLightColors = ckUseLightColors->isChecked();
  o.ckZIDRelayServer = ckZIDRelayServer->isChecked();
  o.ckDisplayLog = ckDisplayLog->isChecked();
  o.ckVerboseLog = ckVerboseLog->isChecked();
  o.ckDisplayJSON = ckDisplayJSON->isChecked();
  // Spaces around a pasted server name are dropped here, and RemoveServer is given the trimmed
  // text too.
  o.cbxZIDServer = cbxZIDServer->currentText().trimmed();
  o.ServerHistory.clear();
  for (int i = 0; i < cbxZIDServer->count(); ++i) o.ServerHistory << cbxZIDServer->itemText(i);
  o.CommandHistory.clear();
  for (int i = 0; i < cbxCommand->count(); ++i) o.CommandHistory << cbxCommand->itemText(i);
  o.edtZIDPort = edtZIDPort->text();
  o.edtUserName = edtUserName->text();
  o.edtPassword = edtPassword->text();
  o.edtZIDRelayServerPort = edtZIDRelayServerPort->text();
  o.StatsPageShowing = pgMain->currentIndex() == 2;
}

// Puts the password into its edit from the settings file, the secret store or both. With neither
// key present the edit keeps its text. With both, an entry found in the store wins over the plain
// one.
void TfrmZID::LoadPassword(IniFile& ini) {
  const bool plain = ini.ValueExists(kSection, kPlainPasswordKey);
  const bool kept = ini.ReadBool(kSection, kPasswordInStoreKey, false);
  if (!plain && !kept) return;
  // A password an earlier version wrote into the settings file holds until the store has it. The
  // edit gets it; the controls are read into the options after the load.
  QString password = plain ? ini.ReadString(kSection, kPlainPasswordKey, edtPassword->text()) : edtPassword->text();
  try {
    if (kept) {
      if (const std::optional<QString> stored = TheSecretStore().Read(kSecretKey)) password = *stored;
      // Remembers the value so that StorePassword does not write an unchanged password again.
      storedPassword_ = password;
    }
  } catch (const ESecretStoreError& error) {
    // Marks the user as told, so StorePassword does not report the same silent store a second time
    // in this run. storedPassword_ stays unset, which means a password typed now will be tried
    // against the store again.
    secretStoreTold_ = true;
    ui_.ShowMessage(QStringLiteral("The ZID password cannot be read: no secret store answers (") + error.Message() +
                    QStringLiteral("). Type it again to log in."));
  }
  const QSignalBlocker quiet(edtPassword);
  edtPassword->setText(password);
}

// Returns true when the password in the options is taken to be in the store, which lets
// SaveSettings drop the plain one. It reads the options and not the edit, so ReadControls must
// have run since the last change. With tell false a failure shows no message.
bool TfrmZID::StorePassword(bool tell) {
  const QString password = client_->Options().edtPassword;
  if (storedPassword_ && *storedPassword_ == password) return true;
  // The default of a fresh window is nobody's secret: nothing to keep.
  if (!storedPassword_ && password == ZidOptions().edtPassword) return false;
  try {
    TheSecretStore().Write(kSecretKey, password);
    storedPassword_ = password;
    return true;
  } catch (const ESecretStoreError& error) {
    if (tell && !secretStoreTold_) {
      secretStoreTold_ = true;
      ui_.ShowMessage(QStringLiteral("No secret store answers (") + error.Message() +
                      QStringLiteral("): the ZID password is kept for this run only, not in the settings file."));
    }
    return false;
  }
}

void TfrmZID::ApplyPasswordMasking() {
  edtPassword->setEchoMode(ckPassword->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

// Connects the user's actions to the client. It runs after loading, so the values being loaded do
// not set off client commands.
void TfrmZID::WireControls() {
  ZidClient& c = *client_;
  // A click first copies every control into the options, then runs the client's handler.
  auto onClick = [this](QCheckBox* box, std::function<void()> handler) {
    // clicked comes from the user's action and not from setChecked, so ShowOptions can tick boxes
    // without starting or stopping a channel.
    connect(box, &QCheckBox::clicked, this, [this, handler] {
      ReadControls();
      if (handler) handler();
    });
  };
  onClick(ckZID, [&c] { c.toggleZID(); });
  // The five timing boxes share one handler, which can tell them apart only by the options that
  // were just read.
  for (QCheckBox* box : {ckTiming, ckTimingPitInOut, ckTimingStints, ckLiveEvents, ckTimingLoops})
    onClick(box, [&c] { c.toggleTiming(); });
  onClick(ckWeather, [&c] { c.toggleWeather(); });
  onClick(ckRaceControl, [&c] { c.toggleRaceControl(); });
  onClick(ckGPS, [&c] { c.togglegps(); });
  onClick(ckRGPS, [&c] { c.toggleRGPS(); });
  onClick(cktelemEvent, [&c] { c.toggleTelemEvent(); });
  onClick(ckProcessZID, [&c] { c.toggleProcessZID(); });
  onClick(ckZIDThread, [&c] { c.toggleProcessZID(); });
  onClick(ckZIDRelayServer, [&c] { c.toggleZIDRelayServer(); });
  for (QCheckBox* box :
       {ckSSL, ckZIDPriority, ckIgnoreClassColors, ckUseLightColors, ckDisplayLog, ckVerboseLog, ckDisplayJSON})
    onClick(box, nullptr);
  connect(ckPassword, &QCheckBox::toggled, this, [this] { ApplyPasswordMasking(); });
  // Every keystroke reaches the options, so a login started right after typing uses the latest
  // text.
  for (QLineEdit* e : {edtZIDPort, edtUserName, edtPassword, edtZIDRelayServerPort})
    connect(e, &QLineEdit::textChanged, this, [this] { ReadControls(); });
  connect(cbxZIDServer, &QComboBox::currentTextChanged, this, [this] { ReadControls(); });
  // The pin waits for the end of editing, since a half-typed fingerprint would be refused at each
  // key.
  connect(edtCertificatePin, &QLineEdit::editingFinished, this, [this] { ApplyCertificatePin(); });
  // Storing also waits for the end of editing, so the store is not written for each character
  // typed. By then textChanged has already brought the password into the options.
  connect(edtPassword, &QLineEdit::editingFinished, this, [this] { StorePassword(true); });
  connect(pgMain, &QTabWidget::currentChanged, this, [this] { ReadControls(); });

  connect(btnLogin, &QPushButton::clicked, this, [this] {
    ReadControls();
    // A failed login is written to the log. An exception must not leave a slot, because Qt's event
    // loop does not handle it.
    try {
      client_->Login();
    } catch (const std::exception& error) {
      client_->AddMemo(QString::fromUtf8(error.what()));
    }
  });
  connect(btnReset, &QPushButton::clicked, this, [this] { client_->ResetZID(); });
  connect(btnRefresh, &QPushButton::clicked, this, [this] { client_->RefreshZID(true); });
  connect(btnReplay, &QPushButton::clicked, this, [this] { client_->Replay(); });
  connect(btnReplay, &QWidget::customContextMenuRequested, this, [this] { client_->ReplayAbortRequest(); });
  // The button and the Enter key go to different client methods, so a change to one does not reach
  // the other.
  connect(btnSend, &QPushButton::clicked, this, [this] { client_->btnSendClick(cbxCommand->currentText()); });
  connect(cbxCommand->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { client_->CommandEntered(cbxCommand->currentText()); });
  cbxCommand->lineEdit()->installEventFilter(this);
  cbxZIDServer->lineEdit()->installEventFilter(this);

  connect(TreeView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ppmTree->popup(TreeView->viewport()->mapToGlobal(at)); });
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ppmZID->popup(mapToGlobal(at)); });
}

// Connects the client's signals to the controls. The window is the receiver or the capturing
// context for those that run its own code, which lets ReleaseClient cut them with one disconnect.
void TfrmZID::WireClient() {
  ZidClient& c = *client_;
  // The host's client goes with its host, before the main window's children: the settings are
  // saved while it stands.
  connect(&c, &ZidClient::Closing, this, &TfrmZID::ReleaseClient);
  connect(&c, &ZidClient::MemoLine, mmoResults, &QPlainTextEdit::appendPlainText);
  connect(&c, &ZidClient::CaptionChanged, this, &QWidget::setWindowTitle);
  connect(&c, &ZidClient::StatusPanel, this, [this](int panel, const QString& text) {
    // A panel number outside 0 to 2 is ignored instead of reaching past the array.
    if (panel >= 0 && panel < 3) StatusPanels[panel]->setText(text);
  });
  connect(&c, &ZidClient::OptionsChanged, this, &TfrmZID::ShowOptions);
  connect(&c, &ZidClient::RelayCaption, ckZIDRelayServer, &QCheckBox::setText);
  connect(&c, &ZidClient::ChannelColor, this, [this](const QString& name, TColor color) {
    // The signal names a check box by its object name, "ckWeather" for example. A name that
    // matches no box changes nothing.
    if (auto* box = findChild<QCheckBox*>(name)) {
      QPalette palette = box->palette();
      palette.setColor(QPalette::Window, ToQColor(color));
      box->setPalette(palette);
    }
  });
  connect(&c, &ZidClient::StatsText, mmoZidStats, &QPlainTextEdit::setPlainText);
  connect(&c, &ZidClient::JsonNodeAdded, this, [this](const ZidTreeNode& node) { AddTreeNode(node, nullptr); });
  connect(&c, &ZidClient::ReplayCaptionChanged, btnReplay, &QPushButton::setText);
}

// Adds a node and everything below it, depth first. A null parent makes it a top-level item, and
// the tree owns the items from then on. The depth of the recursion is the depth of the node.
void TfrmZID::AddTreeNode(const ZidTreeNode& node, QTreeWidgetItem* parent) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView);
  item->setText(0, node.Caption);
  for (const ZidTreeNode& child : node.Children) AddTreeNode(child, item);
}

// Ctrl+Delete in the command or server box asks the client to remove the entry shown. Returning
// true keeps the key from the edit, which would otherwise also delete text. Other keys pass on
// unchanged.
bool TfrmZID::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
      if (watched == cbxCommand->lineEdit()) {
        client_->RemoveCommand(cbxCommand->currentText());
        return true;
      }
      if (watched == cbxZIDServer->lineEdit()) {
        client_->RemoveServer(cbxZIDServer->currentText().trimmed());
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmZID::closeEvent(QCloseEvent* event) {
  // The client keeps running behind a closed window.
  event->ignore();
  hide();
}

void TfrmZID::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceAnchored();
}

// Places the status bar first, because its height decides how much is left for the tabs. It runs
// from the constructor and at every resize.
void TfrmZID::PlaceAnchored() {
  const int barHeight = StatusBar->sizeHint().height();
  StatusBar->setGeometry(0, height() - barHeight, width(), barHeight);
  const ZidAnchoredRects r = ZidAnchors(width(), height(), barHeight);
  btnReset->setGeometry(r.btnReset);
  btnLogin->setGeometry(r.btnLogin);
  btnReplay->setGeometry(r.btnReplay);
  // Refresh has no rectangle of its own in ZidAnchors. It stands under Reset and beside Replay, so
  // it borrows the x of Reset.
  btnRefresh->setGeometry(r.btnReset.x(), kRow2, kButtonWidth, kRowHeight);
  btnSend->setGeometry(r.btnSend);
  cbxCommand->setGeometry(r.cbxCommand);
  pgMain->setGeometry(r.pgMain);
}

bool TfrmZID::Connected() const { return client_ && client_->SocketConnected(); }

// The main box alone is not enough: timing, weather or race control must be ticked as well. With
// ckZID and ckGPS alone the answer is false, as it is after the client has been released.
bool TfrmZID::Enabled() const {
  if (!client_) return false;
  const ZidOptions& o = client_->Options();
  return o.ckZID && (o.ckTiming || o.ckWeather || o.ckRaceControl);
}

// Gives a text of steady width. A 6-letter word gets 8 spaces, so with the 7 characters of the
// prefix the result is 21 long. A word of more than 14 letters is not cut. Without a client or a
// status, the word for state 0 is used.
QString TfrmZID::StateText() const {
  QString word = client_ ? client_->ZIDStatus : QString();
  if (word.isEmpty()) word = ZidStateWord(0);
  return QStringLiteral(" - ZID ") + word.leftJustified(14, u' ');
}

void TfrmZID::StartHealthTimer() {
  if (client_) client_->EnableHealthTimer(true);
}

// Makes the window and registers it as the ZidPeer, which is what the test at the top finds on a
// second call. The feed and the menu item are optional, and each connection is left out when its
// object is missing.
void MakeZidWindow(WindowContext& context) {
  // The window shows the host's client; a window set without a host has none to show. One window:
  // a second ask by name (a check run's --export-view) finds it made.
  if (!context.Zid || context.Windows.Find<ZidPeer>()) return;
  // The main window is the parent and deletes this one, so no other owner is needed.
  auto* window = new TfrmZID(*context.Zid, context.Ui, context.SettingsFile, context.MainWindow);
  context.Windows.Provide<ZidPeer>(window);
  // The client's health check asks for the entry list to be saved and sent after it changed.
  if (FeedService* feed = context.Feed)
    QObject::connect(&window->Client(), &ZidClient::SaveEntryListRequested, window, [feed] { feed->SaveEntryList(); });
  if (QAction* item = context.Item(QStringLiteral("mnuZIDV2")))
    QObject::connect(item, &QAction::triggered, window, [window] { window->ShowWindow(); });
}
