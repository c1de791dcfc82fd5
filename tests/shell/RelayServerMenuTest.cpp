// Options > "Relay Server": the address and port asked when the user ticks it, the stations counted
// in its caption, and the caption set back when it is unticked.

#include <QAction>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "feeds/RelayServer.h"
#include "shell/ShellTestSupport.h"

using namespace shelltest;

namespace {

quint16 FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

QString Caption(MainFixture& f) { return f.Item("mnuRelayServer")->text(); }

}  // namespace

TEST(RelayServerMenu, TickingAsksAddressAndPortAndTheCaptionCountsTheStations) {
  MainFixture f;
  f.Show();
  const quint16 port = FreePort();
  ASSERT_NE(port, 0);
  f.window->RelayAddress = QStringLiteral("0.0.0.0");
  f.window->RelayPort = QStringLiteral("1");  // the settings' port, replaced by the answer
  f.ui.questions.clear();
  f.ui.inputs = {QStringLiteral("127.0.0.1"), QString::number(port)};
  f.Item("mnuRelayServer")->trigger();
  EXPECT_EQ(
      f.ui.questions,
      (QStringList{QStringLiteral("Relay Server IP Address: Set Relay Server Listen Address (0.0.0.0 for all IP's)"),
                   QStringLiteral("Relay Server Port: Set Relay Server Listen Port")}));
  ASSERT_NE(f.window->Relay(), nullptr);
  EXPECT_TRUE(f.window->Relay()->IsListening());
  EXPECT_EQ(f.window->Relay()->Port(), port);
  EXPECT_EQ(f.window->RelayAddress, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(Caption(f), QStringLiteral("Relay Server (") + QString::number(port) + u')');

  // Two stations attach, one leaves: a departure names the port as such.
  QTcpSocket first, second;
  first.connectToHost(QHostAddress::LocalHost, port);
  second.connectToHost(QHostAddress::LocalHost, port);
  const QString two = QStringLiteral("Relay Server (") + QString::number(port) + QStringLiteral(") - 2");
  ASSERT_TRUE(WaitUntil([&] { return Caption(f) == two; }, 10000)) << Caption(f).toStdString();
  second.disconnectFromHost();
  const QString one = QStringLiteral("Relay Server (Port ") + QString::number(port) + QStringLiteral(") - 1");
  EXPECT_TRUE(WaitUntil([&] { return Caption(f) == one; }, 10000)) << Caption(f).toStdString();
  QTcpSocket third;
  third.connectToHost(QHostAddress::LocalHost, port);
  EXPECT_TRUE(WaitUntil([&] { return Caption(f) == two; }, 10000)) << Caption(f).toStdString();

  // Unticked: closed, and the caption says so.
  f.Item("mnuRelayServer")->trigger();
  EXPECT_FALSE(f.Item("mnuRelayServer")->isChecked());
  EXPECT_EQ(f.window->Relay(), nullptr);
  EXPECT_EQ(Caption(f), QStringLiteral("Relay Server"));
}

TEST(RelayServerMenu, CancelledQuestionsKeepTheSettingsValuesAndABusyPortUnticks) {
  MainFixture f;
  f.Show();
  QTcpServer busy;
  ASSERT_TRUE(busy.listen(QHostAddress::Any, 0));
  const quint16 free = FreePort();
  f.window->RelayAddress = QStringLiteral("127.0.0.1");
  f.window->RelayPort = QString::number(free);
  f.ui.inputs.clear();  // both questions cancelled: the settings' values stand
  f.Item("mnuRelayServer")->trigger();
  ASSERT_NE(f.window->Relay(), nullptr);
  EXPECT_EQ(f.window->Relay()->Port(), free);
  EXPECT_EQ(f.window->RelayAddress, QStringLiteral("127.0.0.1"));
  f.Item("mnuRelayServer")->trigger();
  ASSERT_EQ(f.window->Relay(), nullptr);

  // A port another program holds: the item unticks and the caption tells no port.
  f.ui.inputs = {QStringLiteral("0.0.0.0"), QString::number(busy.serverPort())};
  f.Item("mnuRelayServer")->trigger();
  EXPECT_FALSE(f.Item("mnuRelayServer")->isChecked());
  EXPECT_EQ(f.window->Relay(), nullptr);
  EXPECT_EQ(Caption(f), QStringLiteral("Relay Server"));
}

// Applied without the user (start-up, connecting): no question, the settings' values.
TEST(RelayServerMenu, AppliedWithoutTheUserAsksNothing) {
  MainFixture f;
  f.Show();
  const quint16 port = FreePort();
  f.window->RelayAddress = QStringLiteral("127.0.0.1");
  f.window->RelayPort = QString::number(port);
  f.window->Menus().SetChecked(QStringLiteral("mnuRelayServer"), true);
  f.ui.questions.clear();
  f.window->Link().toggleRelayServer();
  EXPECT_TRUE(f.ui.questions.isEmpty()) << f.ui.questions.join(u'|').toStdString();
  ASSERT_NE(f.window->Relay(), nullptr);
  EXPECT_EQ(f.window->Relay()->Port(), port);
}

// File > "Get Session": the server's address and port asked, then, while the transfer runs, the
// same item asks whether to go on (OK) or stop (Abort).
TEST(GetSessionMenu, AsksForTheServerThenOkToContinueOrAbort) {
  MainFixture f;
  f.Show();
  QTcpServer server;  // a relay that greets and then keeps the station waiting for the size
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  f.ui.questions.clear();
  f.ui.inputs = {QStringLiteral("127.0.0.1"), QString::number(server.serverPort())};
  f.Item("mnuGetSession")->trigger();
  EXPECT_EQ(f.ui.questions, (QStringList{QStringLiteral("Get Session: Session Server IP Address"),
                                         QStringLiteral("Get Session: Session Server Port")}));
  ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }, 10000));
  QTcpSocket* peer = server.nextPendingConnection();
  peer->write("Dravolin Relay Server\r\n");
  QByteArray request;
  ASSERT_TRUE(WaitUntil([&] { return (request += peer->readAll()).contains("\r\n"); }, 10000));

  const QString inProgress = QStringLiteral(
      "Get Session in progress. Downloading current session from server: 127.0.0.1\r\n"
      "OK to continue download, ABORT to stop download.");
  f.ui.questions.clear();
  f.ui.okAbort = {true, false};
  f.Item("mnuGetSession")->trigger();  // OK: the transfer goes on, so the item asks again
  f.Item("mnuGetSession")->trigger();  // Abort
  EXPECT_EQ(f.ui.questions, (QStringList{inProgress, inProgress}));
  EXPECT_TRUE(WaitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, 10000));

  // Stopped: the item asks for a server again.
  f.ui.questions.clear();
  f.Item("mnuGetSession")->trigger();
  EXPECT_EQ(f.ui.questions, QStringList{QStringLiteral("Get Session: Session Server IP Address")});
}
