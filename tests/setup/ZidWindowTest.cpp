/*
 * Builds the real ZID window on a scripted user interface, a temporary settings file, a fixed
 * clock and an in-memory secret store, then drives its widgets and checks the window against its
 * client. ZidWindowFixture holds all of this. Make creates a client and a window on the same
 * settings path, so a test plays a second program run by destroying the window and calling Make
 * again. Settings are saved when the window or its client goes, which is why tests reset one of
 * them before they read the file or the store.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <vector>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <map>
#include <memory>
#include <optional>

#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "model/Session.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "setup/TfrmZID.h"
#include "setup/core/SecretStore.h"
#include "utils/Colours.h"
#include "widgets/StringGrid.h"

namespace {

// TDateTime counts days, so one second is 1/86400 of a day and an age of n seconds is written
// kNoon - n * kSecond.
constexpr TDateTime kSecond = 1.0 / 86400.0;
// The fraction .5 is half a day, which gives the 12:00:00 that the expected texts are counted back
// from.
constexpr TDateTime kNoon = 46172.5;  // a fixed day at 12:00:00

// The desktop's secret store as a test stands in for it: a map, or a store that does not answer.
class StandInSecretStore : public SecretStore {
 public:
  // A key that was never written gives nullopt, which differs from a stored empty text. A store
  // that is away throws instead of returning nullopt.
  std::optional<QString> Read(const QString& key) override {
    Answer();
    const auto found = secrets.find(key);
    return found == secrets.end() ? std::nullopt : std::optional<QString>(found->second);
  }
  void Write(const QString& key, const QString& secret) override {
    Answer();
    secrets[key] = secret;
  }
  // Erasing a key that is not there does nothing, so Remove may be called for a secret that was
  // never kept.
  void Remove(const QString& key) override {
    Answer();
    secrets.erase(key);
  }
  // Read, Write and Remove call this before they touch the map, so a store that is away neither
  // reveals nor changes anything.
  void Answer() const {
    if (away) throw ESecretStoreError(QStringLiteral("no secret service on this desktop"));
  }
  std::map<QString, QString> secrets;
  // May be switched in the middle of a test. The secrets already in the map stay there and only
  // become unreachable while it is set.
  bool away = false;
};

// Every window of these tests keeps its secrets in a stand-in, never in the desktop's store.
struct StandInStore {
  // Shared with UseSecretStore, while the test keeps its own pointer to look into the map and to
  // switch the store away.
  std::shared_ptr<StandInSecretStore> store = std::make_shared<StandInSecretStore>();
  StandInStore() { UseSecretStore(store); }
  ~StandInStore() { UseSecretStore(nullptr); }
};

// The order of the members matters. The secret store, the folder, the scripted interface and the
// settings path must exist before Make runs for the window. Destruction goes the other way round,
// so the window goes first and can still save through its client into a folder and a store that
// exist.
struct ZidWindowFixture {
  StandInStore secrets;
  QTemporaryDir dir;
  ScriptedWindowUi ui;
  QString settings = dir.path() + QStringLiteral("/teskaro.ini");
  // Each window shows a client of its own, as a program's host has one; the clients outlive them.
  std::vector<std::unique_ptr<ZidClient>> clients;
  std::unique_ptr<TfrmZID> window = Make();

  // Can be called again after the window was reset. The new client is added behind the earlier
  // ones, and since each is held by pointer, growth of the vector does not move a client that a
  // window refers to.
  std::unique_ptr<TfrmZID> Make() {
    clients.push_back(std::make_unique<ZidClient>(CurrentSession(), ui));
    auto made = std::make_unique<TfrmZID>(*clients.back(), ui, settings);
    // The tests call tmrHealthTimer themselves, at the moment they want a tick.
    made->Client().ManualTimers = true;
    // With the clock standing still, the ages in captions and statistics are exact and the texts
    // can be compared whole.
    made->Client().SetClock([] { return kNoon; });
    return made;
  }
  // Finds a box by its object name and gives nullptr when there is none. It looks in the present
  // window, so a pointer from it must not be kept across a reset.
  QCheckBox* Box(const char* name) const { return window->findChild<QCheckBox*>(QLatin1String(name)); }
};

// Compares a fresh window, made without a settings file, with tables of captions, ticks and texts.
// It then operates a few boxes to see that they act on the window and on the client's options.
TEST(ZidWindow, CaptionsAndDefaults) {
  ZidWindowFixture f;
  TfrmZID& w = *f.window;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("ZID V2 Protocol"));
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);

  struct BoxCase {
    const char* name;
    const char* caption;
    bool ticked;
  };
  const BoxCase boxes[] = {{"ckZID", "ZID", false},
                           {"ckSSL", "SSL", true},
                           {"ckPassword", "Password", false},
                           {"ckTiming", "Timing", true},
                           {"ckTimingPitInOut", "Pit In/Out", true},
                           {"ckTimingStints", "Stints", true},
                           {"ckLiveEvents", "Live Events", true},
                           {"ckTimingLoops", "TimingLoops", true},
                           {"ckWeather", "Weather", true},
                           {"ckRaceControl", "Teskaro", true},
                           {"cktelemEvent", "telem", true},
                           {"ckGPS", "GPS", true},
                           {"ckRGPS", "RGPS", true},
                           {"ckProcessZID", "Process ZID", true},
                           {"ckZIDThread", "Thread", false},
                           {"ckZIDPriority", "ZID Priority", false},
                           {"ckIgnoreClassColors", "Ignore Class Colors", false},
                           {"ckUseLightColors", "Light Class Colors", false},
                           {"ckZIDRelayServer", "Relay", false},
                           {"ckDisplayLog", "Display Log", true},
                           {"ckVerboseLog", "Verbose", false},
                           {"ckDisplayJSON", "Display JSON", false}};
  for (const BoxCase& c : boxes) {
    QCheckBox* box = f.Box(c.name);
    // Ends the test at a missing box, since the next lines go through the pointer.
    ASSERT_NE(box, nullptr) << c.name;
    EXPECT_EQ(box->text(), QLatin1String(c.caption)) << c.name;
    EXPECT_EQ(box->isChecked(), c.ticked) << c.name;
  }
  EXPECT_EQ(f.Box("ckPassword")->toolTip(), QStringLiteral("Show/Hide password"));
  EXPECT_EQ(f.Box("ckZIDPriority")->toolTip(), QStringLiteral("Use ZID data before RMON"));

  struct EditCase {
    QLineEdit* edit;
    const char* text;
  };
  for (const EditCase& c : {EditCase{w.edtZIDPort, "11001"}, EditCase{w.edtUserName, "username"},
                            EditCase{w.edtPassword, "password"}, EditCase{w.edtZIDRelayServerPort, "11001"}})
    EXPECT_EQ(c.edit->text(), QLatin1String(c.text)) << c.edit->objectName().toStdString();
  EXPECT_TRUE(w.cbxZIDServer->currentText().isEmpty());
  for (const auto& [button, caption] :
       {std::pair{w.btnLogin, "Login"}, std::pair{w.btnReset, "Reset"}, std::pair{w.btnRefresh, "Refresh"},
        std::pair{w.btnReplay, "Replay"}, std::pair{w.btnSend, "Send"}})
    EXPECT_EQ(button->text(), QLatin1String(caption));
  // The page titles are read by index below, so a wrong count ends the test here.
  ASSERT_EQ(w.pgMain->count(), 3);
  EXPECT_EQ(w.pgMain->tabText(0), QStringLiteral("Log"));
  EXPECT_EQ(w.pgMain->tabText(1), QStringLiteral("JSON"));
  EXPECT_EQ(w.pgMain->tabText(2), QStringLiteral("Stats"));
  // The widths come from the window's own constant, so a change there needs no change in the test.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.StatusPanels[i]->minimumWidth(), kZidStatusPanelWidths[i]);
  EXPECT_EQ(w.ppmZID->actions().value(0)->text(), QStringLiteral("Clear Track"));
  EXPECT_EQ(w.ppmTree->actions().value(0)->text(), QStringLiteral("Clear"));

  // The password shows as stars until "Password" is ticked.
  EXPECT_EQ(w.edtPassword->echoMode(), QLineEdit::Password);
  // The mask character comes from the style, not from the edit itself, so the edit's style is
  // asked for it.
  EXPECT_EQ(w.edtPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w.edtPassword), '*');
  f.Box("ckPassword")->click();
  EXPECT_EQ(w.edtPassword->echoMode(), QLineEdit::Normal);
  f.Box("ckPassword")->click();
  EXPECT_EQ(w.edtPassword->echoMode(), QLineEdit::Password);

  // The boxes write the client's options.
  f.Box("ckVerboseLog")->click();
  // The key is typed, not set with setText, so the edit reports it as user input. It lands behind
  // the default text and turns "username" into "usernamex".
  QTest::keyClicks(w.edtUserName, QStringLiteral("x"));
  EXPECT_TRUE(w.Client().Options().ckVerboseLog);
  EXPECT_EQ(w.Client().Options().edtUserName, QStringLiteral("usernamex"));
}

// Gives the channels different ages and runs one health tick by hand. Ages of 4 s show lime, 6 s
// yellow and 31 s red, so the limits lie somewhere between these values. The RGPS channel gets no
// time at all and shows red like an old one.
TEST(ZidWindow, HealthTickShowsCaptionColoursStatsAndStatusBar) {
  ZidWindowFixture f;
  TfrmZID& w = *f.window;
  ZidClient& c = w.Client();
  c.ZIDTimestamp = kNoon - 3 * kSecond;
  c.timingTimestamp = kNoon - 4 * kSecond;
  c.weatherTimestamp = kNoon - 6 * kSecond;
  c.raceControlTimestamp = kNoon - 31 * kSecond;
  c.gpsTimestamp = kNoon - 4 * kSecond;
  // The tick fills the statistics only while their page is the current one, so the page is chosen
  // first.
  w.pgMain->setCurrentIndex(2);
  c.tmrHealthTimer();

  EXPECT_EQ(w.windowTitle(), QStringLiteral("ZID -  (buffer: 0 bytes) "));
  struct ColourCase {
    const char* box;
    TColor colour;
  };
  const ColourCase colours[] = {
      {"ckTiming", clLime}, {"ckGPS", clLime}, {"ckWeather", clYellow}, {"ckRaceControl", clRed}, {"ckRGPS", clRed}};
  for (const ColourCase& cc : colours)
    EXPECT_EQ(f.Box(cc.box)->palette().color(QPalette::Window), ToQColor(cc.colour)) << cc.box;

  // The memo is one text with a line for each entry, so it is split to compare the lines singly.
  const QStringList stats = w.mmoZidStats->toPlainText().split(u'\n');
  // The lines are indexed below, so the test stops here if their number is not as expected.
  ASSERT_EQ(stats.size(), 9);
  // Noon less 3 s is 11:59:57, and the age follows in brackets with three decimals.
  EXPECT_EQ(stats[0], QStringLiteral("ZID last update: 11:59:57 (3.000s)"));
  EXPECT_EQ(stats[1], QStringLiteral("timing channel last update: 11:59:56 (4.000s)"));
  EXPECT_EQ(stats[2], QStringLiteral("weather channel last update: 11:59:54 (6.000s)"));
  EXPECT_EQ(stats[3], QStringLiteral("raceControl channel last update: 11:59:29 (31.000s)"));

  EXPECT_EQ(w.StatusPanels[0]->text(), QStringLiteral("0"));
  EXPECT_EQ(w.StatusPanels[1]->text(), QStringLiteral("0"));
  // The panel writes the same moment the other way round: milliseconds in the time, whole seconds
  // in the age.
  EXPECT_EQ(w.StatusPanels[2]->text(), QStringLiteral("11:59:57.000 (3s)"));

  // Away from the "Stats" page the memo keeps what it showed.
  w.pgMain->setCurrentIndex(0);
  // A memo refreshed by the next tick would read 11:59:59 (1.000s), so the old line proves that it
  // was left alone.
  c.ZIDTimestamp = kNoon - 1 * kSecond;
  c.tmrHealthTimer();
  EXPECT_EQ(w.mmoZidStats->toPlainText().split(u'\n').value(0), QStringLiteral("ZID last update: 11:59:57 (3.000s)"));
}

// Covers the two boxes that remember entries. Enter adds to the command list, and Ctrl+Delete
// takes the entry shown in the edit out of either list.
TEST(ZidWindow, HistoryKeysInCommandAndServerBoxes) {
  ZidWindowFixture f;
  TfrmZID& w = *f.window;
  // Reads the drop-down list from top to bottom, so the comparisons check the order as well as the
  // content.
  auto items = [](QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
    return list;
  };
  // Enter puts a new command at the top, once.
  for (const char* command : {"PING:1::", "JOIN:3000:weather:", "PING:1::"}) {
    w.cbxCommand->setEditText(QLatin1String(command));
    // The key goes to the line edit inside the combo box, where a user's typing arrives.
    QTest::keyClick(w.cbxCommand->lineEdit(), Qt::Key_Return);
  }
  // After the first two commands the list is JOIN, PING. The repeated PING is already in it, so it
  // is neither added again nor moved to the top.
  EXPECT_EQ(items(w.cbxCommand), (QStringList{"JOIN:3000:weather:", "PING:1::"}));
  w.cbxCommand->setEditText(QStringLiteral("PING:1::"));
  QTest::keyClick(w.cbxCommand->lineEdit(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(items(w.cbxCommand), QStringList{"JOIN:3000:weather:"});

  w.Client().Options().ServerHistory = {QStringLiteral("a.example"), QStringLiteral("b.example")};
  w.Client().Options().cbxZIDServer = QStringLiteral("a.example");
  // The options were changed behind the widgets, so the window must be told to show them before
  // the keys act on the list.
  w.ShowOptions();
  QTest::keyClick(w.cbxZIDServer->lineEdit(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(items(w.cbxZIDServer), QStringList{"b.example"});
  // With "a.example" deleted, the edit moves on to the entry that is left and does not keep the
  // deleted name.
  EXPECT_EQ(w.cbxZIDServer->currentText(), QStringLiteral("b.example"));
  w.cbxZIDServer->setEditText(QStringLiteral("c.example"));
  QTest::keyClick(w.cbxZIDServer->lineEdit(), Qt::Key_Delete, Qt::ControlModifier);
  // A name that is not in the history is reported in the window's caption, and the list stays as
  // it was.
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Could not delete ZID Server: c.example"));
  EXPECT_EQ(items(w.cbxZIDServer), QStringList{"b.example"});
}

// Checks the layout by the gaps between widgets, each 5 pixels, at several window sizes.
TEST(ZidWindow, AnchorsFollowTheRightEdgeAndStatusBar) {
  ZidWindowFixture f;
  TfrmZID& w = *f.window;
  // Qt holds back the resize events of a hidden window until it is shown, so the layout is
  // measured on a visible one.
  w.show();
  // The sizes first grow and then shrink, so widgets that follow an edge in one direction only
  // would be noticed.
  for (const QSize size : {QSize(660, 520), QSize(900, 700), QSize(600, 420)}) {
    w.resize(size);
    // The width is read back from the window, so the gaps are right even if it did not take the
    // size asked for.
    const int right = w.width();
    // The edge is computed as x plus width because QRect::right() gives one pixel less.
    EXPECT_EQ(right - (w.btnReset->x() + w.btnReset->width()), 5) << size.width();
    EXPECT_EQ(w.btnReset->x() - (w.btnLogin->x() + w.btnLogin->width()), 5) << size.width();
    EXPECT_EQ(w.btnReplay->x(), w.btnLogin->x());
    EXPECT_GT(w.btnReplay->y(), w.btnLogin->y());
    EXPECT_EQ(right - (w.btnSend->x() + w.btnSend->width()), 5) << size.width();
    EXPECT_EQ(w.btnSend->x() - (w.cbxCommand->x() + w.cbxCommand->width()), 5) << size.width();
    EXPECT_EQ(right - (w.pgMain->x() + w.pgMain->width()), 5) << size.width();
    EXPECT_EQ(w.StatusBar->y() - (w.pgMain->y() + w.pgMain->height()), 5) << size.height();
    EXPECT_EQ(w.StatusBar->y() + w.StatusBar->height(), w.height());
  }
  w.resize(660, 520);
  // Puts some content into the log and the status bar, so that the picture shows a window in use.
  // No expectation depends on the picture.
  w.Client().AddMemo(QStringLiteral("Connected, trying login @12:00:00.000"));
  w.Client().StatusPanel(0, QStringLiteral("12"));
  w.Client().StatusPanel(1, QStringLiteral("10"));
  w.Client().StatusPanel(2, QStringLiteral("11:59:57.000 (3s)"));
  f.window->grab().save(testsupport::PicturePath(QStringLiteral("zid-window.png")));
  // Closing only hides the window.
  w.close();
  EXPECT_FALSE(w.isVisible());
}

// Plays two runs on one settings file. The second window has a new client, so what its options
// hold must have come back from what the first one saved.
TEST(ZidWindow, SettingsComeBackInTheNextRun) {
  ZidWindowFixture f;
  {
    // The reference lives in a block of its own because the window is destroyed at the end of it,
    // and a new window takes the name afterwards.
    TfrmZID& w = *f.window;
    w.edtUserName->setText(QStringLiteral("steward"));
    // The quotation mark checks that a password with a special character comes back unchanged.
    w.edtPassword->setText(QStringLiteral("p\"w"));
    // The box is ticked by default, so this click clears it, and the second run must show it
    // cleared.
    f.Box("ckWeather")->click();
    w.cbxCommand->setEditText(QStringLiteral("PING:1::"));
    QTest::keyClick(w.cbxCommand->lineEdit(), Qt::Key_Return);
    w.Client().Options().RelayClientAddr = QStringLiteral("relay.example");
    // The interval is set on the timer itself. It is expected back in the PingInterval option, so
    // saving must take it from the timer.
    w.Client().PingTimer().setInterval(15000);
    // No save is called for. Destroying the window is what writes the settings.
    f.window.reset();
  }
  EXPECT_EQ(IniFile(f.settings).ReadString(QStringLiteral("ZIDRelayClient"), QStringLiteral("Addr")),
            QStringLiteral("relay.example"));
  // The mask keeps the two read permissions in question, and an empty result means that neither
  // the group nor others may read the file.
  EXPECT_EQ(QFile::permissions(f.settings) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
            QFileDevice::Permissions());
  f.window = f.Make();
  TfrmZID& w = *f.window;
  EXPECT_EQ(w.edtUserName->text(), QStringLiteral("steward"));
  EXPECT_EQ(w.Client().Options().edtPassword, QStringLiteral("p\"w"));
  EXPECT_FALSE(w.Client().Options().ckWeather);
  EXPECT_EQ(w.Client().Options().CommandHistory, QStringList{"PING:1::"});
  EXPECT_EQ(w.Client().Options().RelayClientAddr, QStringLiteral("relay.example"));
  EXPECT_EQ(w.Client().Options().PingInterval, 15000);
  EXPECT_EQ(w.Client().HealthTimer().interval(), 1000);
}

// The client is the session host's and goes with it, before the main window's children: the window
// saves its settings as the client goes and then shows none.
TEST(ZidWindow, ItsClientGoingFirstSavesTheSettingsAndLeavesTheWindowWithout) {
  ZidWindowFixture f;
  TfrmZID& w = *f.window;
  w.edtUserName->setText(QStringLiteral("marshal"));
  w.Client().Options().RelayClientAddr = QStringLiteral("relay.example");
  w.Client().Options().ckZID = true;
  // Without this the later check that the window is not enabled would also pass for a window that
  // never was.
  ASSERT_TRUE(w.Enabled());
  // Destroys the client but leaves its empty slot in the vector. Make then adds the next client
  // behind it.
  f.clients.back().reset();
  // The window still exists here, so the value can only have been written as the client went.
  EXPECT_EQ(IniFile(f.settings).ReadString(QStringLiteral("ZIDRelayClient"), QStringLiteral("Addr")),
            QStringLiteral("relay.example"));
  EXPECT_FALSE(w.Enabled());
  EXPECT_FALSE(w.Connected());
  // With no client to start a timer on, the call must simply return.
  w.StartHealthTimer();
  // The window now goes without a client. The name read back below shows that this did not
  // overwrite the settings saved earlier.
  f.window.reset();
  f.window = f.Make();
  EXPECT_EQ(f.window->edtUserName->text(), QStringLiteral("marshal"));
}

// The main window's "Display ZID" shows the window in front through its peer, and a command sent
// through the peer once the client went is dropped, not sent through a dangling client.
TEST(ZidWindow, ThePeersShowWindowShowsItAndACommandAfterItsClientIsDropped) {
  ZidWindowFixture f;
  // From here on the calls go through the interface that the main window uses, not through the
  // window's own type.
  ZidPeer& peer = *f.window;
  // Making the window does not show it, so its visibility below is the work of ShowWindow.
  ASSERT_FALSE(f.window->isVisible());
  peer.ShowWindow();
  EXPECT_TRUE(f.window->isVisible());
  f.clients.back().reset();
  // Nothing is left to receive the command, so the check is that the call returns and the peer
  // then reports no connection.
  peer.SendCommand(QStringLiteral("JOIN:9000:timing.session.status:"));
  EXPECT_FALSE(peer.Connected());
}

namespace {
// Gives the raw bytes, with no parsing of the settings format. A file that cannot be opened gives
// no bytes, so a check that a text is absent also holds when there is no file.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

// The password goes to the desktop's secret store, never into the settings file; one an earlier
// version left there moves to the store; with no store answering the user is told, the password
// holds for this run and the settings file still never gets it.
TEST(ZidWindow, ThePasswordIsKeptInTheSecretStoreNeverInTheSettingsFile) {
  ZidWindowFixture f;
  // The equals sign also separates key and value in a settings file, so it checks that the
  // password is kept whole.
  f.window->edtPassword->setText(QStringLiteral("s3cret=Pw"));
  f.window.reset();
  // Only the part before the equals sign is searched for, so it would be found however the rest
  // had been written.
  EXPECT_FALSE(FileBytes(f.settings).contains("s3cret")) << FileBytes(f.settings).toStdString();
  // Reading the map by index adds an empty entry when the key is missing, so a password that was
  // not stored shows as a mismatch.
  EXPECT_EQ(f.secrets.store->secrets[QStringLiteral("ZID password")], QStringLiteral("s3cret=Pw"));
  f.window = f.Make();
  EXPECT_EQ(f.window->Client().Options().edtPassword, QStringLiteral("s3cret=Pw"));
  EXPECT_EQ(f.window->edtPassword->text(), QStringLiteral("s3cret=Pw"));
  EXPECT_TRUE(f.ui.messages.isEmpty());
  // The next fixture installs a store of its own, so this window must save and go while its store
  // is still the one in use.
  f.window.reset();

  // A settings file of an earlier version, the password in plain text: read, then moved.
  ZidWindowFixture old;
  // The first window saves as it goes, so it is removed before the old settings are written by
  // hand and cannot write over them.
  old.window.reset();
  {
    IniFile ini(old.settings);
    ini.WriteString(QStringLiteral("frmZID"), QStringLiteral("edtPassword"), QStringLiteral("old-pw"));
    // Brings the entry to disk before the next window reads the same path.
    ini.UpdateFile();
  }
  old.window = old.Make();
  EXPECT_EQ(old.window->Client().Options().edtPassword, QStringLiteral("old-pw"));
  // The move is checked only after the window has gone, because its last save is what could put
  // the password back into the file.
  old.window.reset();
  EXPECT_FALSE(FileBytes(old.settings).contains("old-pw")) << FileBytes(old.settings).toStdString();
  EXPECT_EQ(old.secrets.store->secrets[QStringLiteral("ZID password")], QStringLiteral("old-pw"));

  // No store answers: told once through the window's questions, kept for the run only.
  ZidWindowFixture away;
  // Set after the window was made, so loading still had an answering store and the first failure
  // comes with the new password.
  away.secrets.store->away = true;
  away.window->edtPassword->setFocus();
  away.window->edtPassword->setText(QStringLiteral("run-only"));
  // Qt can emit this signal twice for one edit, on Enter and again when the focus leaves. The
  // second emission must not bring a second message.
  Q_EMIT away.window->edtPassword->editingFinished();
  Q_EMIT away.window->edtPassword->editingFinished();
  ASSERT_EQ(away.ui.messages.size(), 1);
  EXPECT_TRUE(away.ui.messages[0].startsWith("No secret store answers (no secret service on this desktop)"))
      << away.ui.messages[0].toStdString();
  EXPECT_EQ(away.window->Client().Options().edtPassword, QStringLiteral("run-only"));
  away.window.reset();
  EXPECT_FALSE(FileBytes(away.settings).contains("run-only"));
  away.window = away.Make();
  // A new run finds the password neither in the store nor in the file and starts with the default
  // text again.
  EXPECT_EQ(away.window->Client().Options().edtPassword, QStringLiteral("password"));
}

// Types a certificate pin in several forms and checks three things: the pin in the options, the
// text left in the box, and whether the user was asked or told. A pin is 32 pairs of hexadecimal
// digits and is kept in capitals with colons, however it was typed.
TEST(ZidWindow, CertificatePinBoxAsksBeforeItTrusts) {
  const QString a =
      QStringLiteral("0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9");
  const QString b =
      QStringLiteral("FF:EE:DD:CC:BB:AA:99:88:77:66:55:44:33:22:11:00:FF:EE:DD:CC:BB:AA:99:88:77:66:55:44:33:22:11:00");
  struct Case {
    const char* what;
    QString before;
    QString typed;
    // The replies to the yes/no questions, in order. It is empty where no question may come up.
    std::deque<bool> answers;
    QString after;
    bool asked;
    bool told;  // a message says the text is no fingerprint
  };
  // For example, the first row types the 64 digits in lower case without colons, gets Yes, and
  // ends with the same pin in capitals with colons. The row that is one digit short keeps the old
  // pin and brings a message, not a question.
  const Case cases[] = {
      {"new pin, lower case without colons, Yes", {}, a.toLower().remove(u':'), {true}, a, true, false},
      {"new pin, No", {}, a, {false}, {}, true, false},
      {"another pin replaces the old one", a, b, {true}, b, true, false},
      {"the same pin written otherwise asks nothing", a, a.toLower(), {}, a, false, false},
      {"one digit short", a, a.left(a.size() - 1), {}, a, false, true},
      {"not hexadecimal", {}, QStringLiteral("trust me"), {}, {}, false, true},
      {"cleared, Yes", a, QString(), {true}, {}, true, false},
      {"cleared, No", a, QString(), {false}, a, true, false},
  };
  for (const Case& c : cases) {
    // A new fixture for each case starts with empty lists of questions and messages, so the checks
    // below see this case only.
    ZidWindowFixture f;
    TfrmZID& w = *f.window;
    // Puts the old pin in force directly, without the question that typing it would bring.
    w.Client().Options().CertificatePin = c.before;
    w.ShowOptions();
    EXPECT_EQ(w.edtCertificatePin->text(), c.before) << c.what;
    f.ui.yesNo = c.answers;
    w.edtCertificatePin->setFocus();
    // With everything selected, typing replaces the old pin and does not add to it.
    w.edtCertificatePin->selectAll();
    // Typing an empty text sends no keys and would leave the old pin standing, so clearing is done
    // by deleting the selection.
    if (c.typed.isEmpty())
      QTest::keyClick(w.edtCertificatePin, Qt::Key_Delete);
    else
      QTest::keyClicks(w.edtCertificatePin, c.typed);
    QTest::keyClick(w.edtCertificatePin, Qt::Key_Return);
    EXPECT_EQ(w.Client().Options().CertificatePin, c.after) << c.what;
    EXPECT_EQ(w.edtCertificatePin->text(), c.after) << c.what << ": the box shows the pin in force";
    EXPECT_EQ(!f.ui.questions.isEmpty(), c.asked) << c.what;
    EXPECT_EQ(!f.ui.messages.isEmpty(), c.told) << c.what;
    // An answer left over would mean that an expected question was never asked.
    EXPECT_TRUE(f.ui.yesNo.empty()) << c.what;
  }
  // The pin in force is what the next run trusts.
  ZidWindowFixture f;
  f.ui.yesNo = {true};
  f.window->edtCertificatePin->setText(b);
  // setText does not emit this signal, so the end of the edit is announced by hand.
  emit f.window->edtCertificatePin->editingFinished();
  f.window.reset();
  f.window = f.Make();
  EXPECT_EQ(f.window->Client().Options().CertificatePin, b);
  EXPECT_EQ(f.window->edtCertificatePin->text(), b);
}

// Hands the client a node with one child, expects the window to show both levels, and then empties
// the tree through its popup menu.
TEST(ZidWindow, JsonTreeAndItsClearItem) {
  ZidWindowFixture f;
  TfrmZID& w = *f.window;
  ZidTreeNode node{QStringLiteral("weather{}"), {{QStringLiteral("airTemp: 21.5"), {}}}};
  w.Client().JsonNodeAdded(node);
  // The items are reached by index below, so the test stops here if the node did not arrive.
  ASSERT_EQ(w.TreeView->topLevelItemCount(), 1);
  EXPECT_EQ(w.TreeView->topLevelItem(0)->text(0), QStringLiteral("weather{}"));
  EXPECT_EQ(w.TreeView->topLevelItem(0)->child(0)->text(0), QStringLiteral("airTemp: 21.5"));
  w.ppmTree->actions().value(0)->trigger();
  EXPECT_EQ(w.TreeView->topLevelItemCount(), 0);
}

}  // namespace
