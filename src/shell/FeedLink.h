#pragma once

// The live feed's connection: connecting to the timing and scoring server and disconnecting, the
// input thread that comes with it and the relay server other stations follow.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class InputDrain;
class LiveFeed;
class MainMenus;
class QObject;
class RelayServer;
class ShellUi;
class TRMON;
struct InputSettings;

class FeedLink {
 public:
  // What the connection asks of the main window.
  struct Hooks {
    std::function<void(const QString&)> announce;  // a line in the announcements
    std::function<void()> ended;                   // the server closed the feed
    std::function<QString()> settingsFile;         // where the connection is kept
    std::function<QString()> programVersion;       // the raw log's version line
    std::function<void()> computerClock;           // a replay's clock stops stamping the input
  };
  // feedAddr, feedPort: a server given on the command line (connected without asking). The
  // connection settings and the relay's address and port are the main window's settings.
  FeedLink(ShellUi& ui, MainMenus& menus, TRMON& decoder, InputDrain& drain, QString feedAddr, QString feedPort,
           InputSettings& connection, QString& relayAddress, QString& relayPort, QObject& context, Hooks hooks);
  ~FeedLink();

  // Connects "Connect to Timing Scoring" and "Relay Server" (their handlers live while the
  // context does).
  void Wire();

  // sender: the menu item (the server is asked); without it the settings are used as they stand.
  void ConnectToTimingScoring(QObject* sender);
  // fromUser: the menu item was clicked (the address and port are asked); without it the setting
  // is applied as it stands (start-up, connecting).
  void toggleRelayServer(bool fromUser = false);
  // The input thread and the relay are gone (the window closes); closeRelay: the relay's port is
  // closed first.
  void Release(bool closeRelay);

  LiveFeed* Feed() const { return feed_.get(); }
  RelayServer* Relay() const { return relay_.get(); }
  // The raw session log the input thread writes now (empty when none).
  QString RawLogFileName() const;
  bool Connected() const;
  // The feed server closed the connection: the close decodes everything it sent.
  bool ServerClosed() const { return feedServerClosed_; }

 private:
  // The input thread hands its lines on only while the relay listens.
  void WantRelayLines();

  ShellUi& ui_;
  MainMenus& menus_;
  TRMON& decoder_;
  InputDrain& drain_;
  const QString feedAddr_;
  const QString feedPort_;
  InputSettings& connection_;
  QString& relayAddress_;
  QString& relayPort_;
  QObject& context_;
  Hooks hooks_;
  std::unique_ptr<LiveFeed> feed_;
  std::unique_ptr<RelayServer> relay_;
  bool feedServerClosed_ = false;
};
