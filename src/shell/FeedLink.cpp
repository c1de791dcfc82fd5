// The live feed's connection: connecting and disconnecting, the input thread that comes with it,
// the relay server.

#include "shell/FeedLink.h"

#include <QAction>
#include <QObject>
#include <utility>

#include "feeds/InputSettings.h"
#include "feeds/LiveFeed.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RelayServer.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "shell/MainMenus.h"
#include "shell/ShellConstants.h"
#include "shell/ShellUi.h"
#include "utils/ProgramLocation.h"

// The command-line server is copied in, but the connection settings and the relay's address and
// port are held by reference. What the user types in a prompt therefore lands directly in the
// owner's variables, which must outlive this object.
FeedLink::FeedLink(ShellUi& ui, MainMenus& menus, TRMON& decoder, InputDrain& drain, QString feedAddr, QString feedPort,
                   InputSettings& connection, QString& relayAddress, QString& relayPort, QObject& context, Hooks hooks)
    : ui_(ui),
      menus_(menus),
      decoder_(decoder),
      drain_(drain),
      feedAddr_(std::move(feedAddr)),
      feedPort_(std::move(feedPort)),
      connection_(connection),
      relayAddress_(relayAddress),
      relayPort_(relayPort),
      context_(context),
      hooks_(std::move(hooks)) {}

// Defaulted here rather than in the header because the two unique_ptr members need the full
// LiveFeed and RelayServer types to delete them, and the header only declares those.
FeedLink::~FeedLink() = default;

void FeedLink::Wire() {
  // A menu item that does not exist is skipped. The handlers capture this object while context_
  // decides how long the connections last, so no item may be triggered between the end of this
  // object and the end of the context.
  const auto on = [this](const char* name, auto handler) {
    if (QAction* item = menus_.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, &context_, handler);
  };
  on("mnuConnecttoTimingScoring",
     [this] { ConnectToTimingScoring(menus_.Item(QStringLiteral("mnuConnecttoTimingScoring"))); });
  on("mnuRelayServer", [this] { toggleRelayServer(true); });
}

// Acts on the option as it stands and does not flip it: set, it builds and starts a feed; cleared,
// it takes the feed down and empties the raw buffer. A call while a feed exists changes nothing.
void FeedLink::ConnectToTimingScoring(QObject* sender) {
  const bool fromMenu = sender != nullptr && sender == menus_.Item(QStringLiteral("mnuConnecttoTimingScoring"));
  if (menus_.Options().ConnectToTimingScoring) {
    if (feed_) return;
    // Live input is stamped with the computer's clock again, whatever a replay left.
    if (hooks_.computerClock) hooks_.computerClock();
    // The prompts and ApplyNewServer work on a copy, and connection_ takes the result in one step
    // below.
    InputSettings settings = connection_;
    // Address and port are chosen separately: a command line that gives only an address is paired
    // with the stored PrimaryPort. Without the menu the prompts appear only if one of the two is
    // still empty.
    QString addr = feedAddr_.isEmpty() ? settings.PrimaryAddr : feedAddr_;
    QString port = feedPort_.isEmpty() ? settings.PrimaryPort : feedPort_;
    if (fromMenu || addr.isEmpty() || port.isEmpty()) {
      ui_.InputBox(QStringLiteral("Timing and Scoring Server"),
                   QStringLiteral("Please enter the Timing and Scoring IP Address."), addr);
      ui_.InputBox(QStringLiteral("Timing and Scoring Server"),
                   QStringLiteral("Please enter the Timing and Scoring Port Number"), port);
    }
    ApplyNewServer(settings, addr.trimmed(), port.trimmed());
    connection_ = settings;
    // A server address from the command line holds for this run only: connection_ carries it, but
    // the settings file keeps the previous one.
    if (feedAddr_.isEmpty()) SaveConnectionSettings(hooks_.settingsFile(), settings);
    // Comes after connection_ is updated, because the relay's port is checked against the server
    // stored there.
    toggleRelayServer();
    LiveFeed::Options options;
    options.Input = settings;
    options.Thread.LogPath = CurrentSettings().LogPath;
    options.Thread.FallbackLogPath = DataFolder + QStringLiteral("logfiles/");
    options.Thread.DebugLogPath = CurrentSettings().DebugLogFile.FileName();
    options.Thread.Title = QLatin1String(kLogFileTitle);
    options.Thread.VersionText = hooks_.programVersion();
    options.RelayPort = -1;       // the relay server is the window's
    options.DrainIntervalMs = 0;  // drained by tmrProcessInput
    feed_ = std::make_unique<LiveFeed>(decoder_, drain_, options);
    QObject::connect(feed_.get(), &LiveFeed::Announcement, &context_,
                     [this](const QString& text) { hooks_.announce(text); });
    feedServerClosed_ = false;
    // Before FeedEnded, whose receivers may end the run at once: all the server sent is decoded.
    // A reconnection sends again.
    QObject::connect(feed_.get(), &LiveFeed::FeedClosed, &context_, [this] {
      // Set before the drain, so ServerClosed() already answers true to whatever runs while the
      // last packets are decoded.
      feedServerClosed_ = true;
      if (feed_) feed_->DrainAll();
    });
    QObject::connect(&feed_->Input(), &TInputThread::OnlineChanged, &context_, [this](bool online) {
      if (online) feedServerClosed_ = false;
    });
    // Qt calls the slots of one signal in the order they were connected, so this connection has to
    // stay below the one that drains.
    QObject::connect(feed_.get(), &LiveFeed::FeedClosed, &context_, [this] { hooks_.ended(); });
    // The relay can be closed or replaced while the feed runs, so it is looked up again for each
    // delivery.
    QObject::connect(&feed_->Input(), &TInputThread::LinesReceived, &context_, [this](const QByteArray& lines) {
      if (relay_ && relay_->IsListening()) relay_->Broadcast(lines);
    });
    // The relay call above ran while feed_ was still null and could not reach the input thread, so
    // the new thread is told here, before it starts.
    WantRelayLines();
    QString error;
    if (!feed_->Start(&error)) hooks_.announce(error);
  } else {
    if (feed_) {
      // The thread is stopped and joined before its buffer is emptied.
      feed_->Stop();
      feed_.reset();
    }
    ClearRawFeed();
  }
}

// Applies the RelayServer option. Off closes the relay; on without a click keeps one that already
// listens; on with a click closes it first, asks for address and port and opens a new one. Each
// exit on failure sets the option back to false, so the option and the port agree.
void FeedLink::toggleRelayServer(bool fromUser) {
  const QString item = QStringLiteral("mnuRelayServer");
  const auto caption = [this, &item](const QString& text) {
    if (QAction* relay = menus_.Item(item)) relay->setText(text);
  };
  // True also when there was no relay. If the port does not close, relay_ is kept, so the caller
  // can report it and a later call can try again.
  const auto closeRelay = [this] {
    if (!relay_) return true;
    const bool closed = relay_->Close();
    if (closed) relay_.reset();
    WantRelayLines();
    return closed;
  };
  DisplayOptions& options = menus_.Options();
  if (!options.RelayServer) {
    caption(QStringLiteral("Relay Server"));
    closeRelay();
    return;
  }
  if (fromUser) {
    if (relay_ && relay_->IsListening() && !closeRelay()) {
      options.Set(&DisplayOptions::RelayServer, false);
      ui_.ShowMessage(QStringLiteral("Could not close RelayServer port."));
      return;
    }
    caption(QStringLiteral("Relay Server"));
    // A busy port or a second station on this machine: the user picks them here.
    ui_.InputBox(QStringLiteral("Relay Server IP Address"),
                 QStringLiteral("Set Relay Server Listen Address (0.0.0.0 for all IP's)"), relayAddress_);
    ui_.InputBox(QStringLiteral("Relay Server Port"), QStringLiteral("Set Relay Server Listen Port"), relayPort_);
    relayAddress_ = relayAddress_.trimmed();
    relayPort_ = relayPort_.trimmed();
    caption(QStringLiteral("Relay Server (") + relayPort_ + u')');
  }
  // After a click the old relay is already closed at this point, so this return serves start-up
  // and connecting, where a listening relay is left with its clients.
  if (relay_ && relay_->IsListening()) return;
  if (RelayWouldFeedItself(connection_.PrimaryAddr, connection_.PrimaryPort, relayPort_)) {
    ui_.ShowMessage(RelayConflictMessage(relayPort_, connection_.PrimaryAddr, connection_.PrimaryPort));
    options.Set(&DisplayOptions::RelayServer, false);
    caption(QStringLiteral("Relay Server"));
    closeRelay();
    return;
  }
  relay_ = std::make_unique<RelayServer>();
  // The snapshot, the client limit and the signal connections are all in place before Listen, so
  // the first client and the first announcement already find them.
  relay_->ServeLiveSessionSnapshot(decoder_.TheSession());
  relay_->SetMaxClients(LoadRelaySettings(hooks_.settingsFile()).MaxClients);
  QObject::connect(relay_.get(), &RelayServer::Announcement, &context_,
                   [this](const QString& text) { hooks_.announce(text); });
  // The item tells how many stations follow this one.
  QObject::connect(relay_.get(), &RelayServer::ClientCountChanged, &context_, [this](int32_t count, bool joined) {
    QAction* relay = menus_.Item(QStringLiteral("mnuRelayServer"));
    // The option is tested because switching off resets the caption before the relay closes; a
    // count reported during the close must not overwrite it. With port 5000, a third station
    // joining gives "Relay Server (5000) - 3", and one leaving gives "Relay Server (Port 5000) -
    // 2".
    if (relay && menus_.Options().RelayServer)
      relay->setText((joined ? QStringLiteral("Relay Server (") : QStringLiteral("Relay Server (Port ")) + relayPort_ +
                     QStringLiteral(") - ") + QString::number(count));
  });
  bool ok = false;
  const int port = relayPort_.toInt(&ok);
  // The range is checked before the cast, since 65536 would wrap to 0 as a quint16. Listen is
  // tried only for a valid number.
  if (!ok || port <= 0 || port > 65535 || !relay_->Listen(relayAddress_, static_cast<quint16>(port))) {
    hooks_.announce(QStringLiteral("Cannot open the relay server on port ") + relayPort_);
    relay_.reset();
    options.Set(&DisplayOptions::RelayServer, false);
    caption(QStringLiteral("Relay Server"));
  }
  WantRelayLines();
}

// To be called after each change of feed_ or relay_; without a feed it does nothing.
void FeedLink::WantRelayLines() {
  if (feed_) feed_->Input().SetLinesWanted(relay_ && relay_->IsListening());
}

// The feed goes first, so no more lines arrive for a relay that is being taken down. The menu
// options stay as they are.
void FeedLink::Release(bool closeRelay) {
  feed_.reset();
  if (closeRelay && relay_) relay_->Close();
  relay_.reset();
}

QString FeedLink::RawLogFileName() const { return feed_ ? feed_->Input().CurrentLogName() : QString(); }

bool FeedLink::Connected() const { return feed_ && feed_->Input().Online(); }
