// The file exchange commands as the main window runs them from its menus and the ZID client.

#include <gtest/gtest.h>

#include <QFileInfo>

#include "ShellTestSupport.h"
#include "common/TestSupport.h"
#include "export/TfrmCSVImporter.h"
#include "feeds/ZidClient.h"
#include "model/Session.h"
#include "platform/IniFile.h"
#include "platform/Zip.h"
#include "shell/FileExchange.h"
#include "setup/TfrmZID.h"
#include "TestCertificate.h"
#include "common/HttpTestServer.h"

using shelltest::MainFixture;

// Makes the ZID window by hand, opens it from the menu and then raises one of its client's
// signals, so both directions between the main window and the ZID window are covered.
TEST(ZidWindow, MainWindowShowsItAndTakesItsEvents) {
  shelltest::MainFixture f;
  // MakeZidWindow leaves its window in the main window's registry, where the next line finds it
  // under its ZidPeer interface. The cast then gives the test the concrete class and its Client().
  MakeZidWindow(f.window->Context());
  auto* zid = dynamic_cast<TfrmZID*>(f.window->Windows.Find<ZidPeer>());
  ASSERT_NE(zid, nullptr);
  zid->Client().ManualTimers = true;
  f.Show();
  EXPECT_FALSE(zid->isVisible());
  f.Item("mnuZIDV2")->trigger();
  EXPECT_TRUE(zid->isVisible());

  TRCMessage message;
  message.rcmessage = QStringLiteral("PITS ARE OPEN");
  // The signal is emitted directly, so the message reaches the main window without a connection to
  // a server.
  emit zid->Client().FOnNewMessage(message);
  EXPECT_TRUE(f.Announcements().join(u'\n').contains(QStringLiteral("PITS ARE OPEN")));
  EXPECT_TRUE(zid->Enabled() == false);
  EXPECT_EQ(zid->StateText(), QStringLiteral(" - ZID Closed        "));
}

TEST(CsvImporterWindow, ImportStopsTheTimersWhileTheImporterIsOpen) {
  shelltest::MainFixture f;
  f.Show();
  // Both timers are started by hand, because with idle timers the stopped check in the callback
  // would hold without the command doing anything.
  f.window->InputTimer().start();
  f.window->DisplayTimer().start();
  bool stopped = false;
  // The callback is called while the menu command is still in progress, the one moment at which
  // the stopped timers can be seen.
  f.window->ExchangeCommands().RunImporter = [&](TfrmCSVImporter& importer) {
    stopped = !f.window->InputTimer().isActive() && !f.window->DisplayTimer().isActive();
    EXPECT_EQ(importer.windowTitle(), QStringLiteral("Import CSV files"));
    // The fixture's file dialog answers with this file, so ProcessUnicode has something to read
    // before ApplyImport puts the cars into the session.
    f.ui.files = {testsupport::DataFile(QStringLiteral("csv/round-trip.csv"))};
    importer.ProcessUnicode();
    importer.ApplyImport();
  };
  f.Item("mnuImport")->trigger();
  // This also fails when the callback was not called at all, since stopped starts out false.
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(f.window->InputTimer().isActive());
  EXPECT_TRUE(f.window->DisplayTimer().isActive());
  EXPECT_GT(CurrentSession().LiveCompetitors.Length(), 0);
}

TEST(MainFileExchange, MenuCommandsReachTheExchange) {
  MainFixture f;
  f.Item("mnuUploadLogfile")->trigger();
  EXPECT_EQ(f.ui.messages, QStringList{"No logfile to upload"});
  f.Item("mnuGetEntryList")->trigger();
  EXPECT_TRUE(f.ui.messages.last().contains("EntryListServer"));
  f.Item("mnuSaveEntryList")->trigger();
  f.Item("mnuExportSettings")->trigger();
  f.Item("mnuImportSettings")->trigger();
  // The whole list is compared: the three file dialogs came in the order of their commands, and
  // the upload and the entry list fetch before them asked nothing.
  EXPECT_EQ(f.ui.questions, (QStringList{"Open Entry List", "Export program settings", "Import program settings"}));
  EXPECT_EQ(f.Item("mnuUploadLogfile")->shortcut(), QKeySequence(QStringLiteral("Ctrl+U")));
  EXPECT_EQ(f.Item("mnuPackageAndSendFiles")->text(), QStringLiteral("Package and Send configuration and log files"));
}

// The servers are settings of the station: an empty support server sends nothing.
TEST(MainFileExchange, ServersComeFromTheSettingsFile) {
  MainFixture f;
  {
    // The inner block ends the IniFile before the menu command runs, so the command finds the
    // address in the file.
    IniFile ini(DataFileBase + QStringLiteral(".ini"));
    ini.WriteString("FileExchange", "SupportMail", "desk@example.invalid");
    ini.UpdateFile();
  }
  // One No is queued for the command's question. The user is then told which file to send and to
  // which address, and the announcements say that it was not sent.
  f.ui.yesNo = {false};
  f.Item("mnuPackageAndSendFiles")->trigger();
  ASSERT_EQ(f.ui.messages.size(), 1);
  EXPECT_TRUE(f.ui.messages[0].startsWith("Please Send file:" + f.Folder()));
  EXPECT_TRUE(f.ui.messages[0].contains("desk@example.invalid"));
  EXPECT_TRUE(f.Announcements().join("\n").contains(" NOT Sent.")) << f.Announcements().join("\n").toStdString();
}

TEST(MainFileExchange, TheZidClientsRequestSavesTheEntryList) {
  MainFixture f;
  MakeZidWindow(f.window->Context());
  auto* zid = dynamic_cast<TfrmZID*>(f.window->Windows.Find<ZidPeer>());
  ASSERT_NE(zid, nullptr);
  CurrentSession().LiveCompetitors.SetLength(1);
  CurrentSession().LiveCompetitors[0].RegNr = QStringLiteral("7");
  // Unlike mnuSaveEntryList, which opens a file dialog, this request writes straight to
  // EntryList.txt in the fixture's folder; the empty questions list confirms it.
  emit zid->Client().SaveEntryListRequested();
  EXPECT_TRUE(QFileInfo::exists(f.Folder() + QStringLiteral("EntryList.txt")));
  EXPECT_TRUE(f.ui.questions.isEmpty());
}

// Imported settings take effect without the start-up running again.
TEST(MainFileExchange, ImportSettingsReloadsWithoutAnotherStartUp) {
  MainFixture f;
  f.Show();
  // The source has the base name of the program's settings file but lies in a subfolder, so the
  // live settings stay as they are until the import.
  const QString source = f.Folder() + QStringLiteral("src/teskaro.ini");
  QDir().mkpath(f.Folder() + QStringLiteral("src"));
  {
    IniFile ini(source);
    ini.WriteString("FileExchange", "SupportMail", "new@example.invalid");
    ini.UpdateFile();
  }
  const QString zip = f.Folder() + QStringLiteral("settings.zip");
  // Both entries hold the same content. The plain name must be taken, while the one that climbs
  // out of the folder with ../ must be refused and announced.
  CreateZipEntries(zip, {{"teskaro.ini", source}, {"../escape.ini", source}});
  // Counted before the import, because a second start-up would add its timers to the window's
  // children again.
  const int timers = f.window->findChildren<QTimer*>().size();
  f.ui.files = {zip};
  f.Item("mnuImportSettings")->trigger();
  EXPECT_EQ(IniFile(DataFileBase + QStringLiteral(".ini")).ReadString("FileExchange", "SupportMail"),
            QStringLiteral("new@example.invalid"));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(f.Folder()).dir().absolutePath() + QStringLiteral("/escape.ini")));
  EXPECT_TRUE(f.Announcements().contains(QStringLiteral("Import Settings: refused ../escape.ini")));
  EXPECT_EQ(f.window->findChildren<QTimer*>().size(), timers);
}

// One station's saved entry list, fetched by another, fills its cars.
TEST(MainFileExchange, GetEntryListFillsTheCarsFromTheFetchedFiles) {
  const TestCertificate certificate = MakeSelfSignedCertificate();
  ASSERT_TRUE(certificate.IsValid());
  testsupport::HttpTestServer server(certificate.CertificatePem, certificate.PrivateKeyPem);
  MainFixture f;
  {
    IniFile ini(DataFileBase + QStringLiteral(".ini"));
    ini.WriteString("FileExchange", "EntryListServer", server.Url("/lists/"));
    ini.UpdateFile();
  }
  // The server's certificate is signed by itself, so no installed authority vouches for it. The
  // exchange has to be told to trust it or the connection fails.
  f.window->ExchangeCommands().Exchange().TrustedCertificatesPem = certificate.CertificatePem;
  f.window->ExchangeCommands().Exchange().DownloadsFolder = f.Folder() + QStringLiteral("downloads");
  // The file is named after the class and the section after the car: ClassNr 0 leads to
  // ClassLeaders[0], named GTD, so car 7 is found in GTD.ini under [7].
  server.Serve("/lists/GTD.ini", "[7]\r\nTeam=Blue Racing\r\nNumDrivers=1\r\nDriver0_DisplayName=Ann Lee\r\n");
  CurrentSession().ClassLeaders.SetLength(1);
  CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("GTD");
  CurrentSession().LiveCompetitors.SetLength(1);
  CurrentSession().LiveCompetitors[0].RegNr = CurrentSession().LiveCompetitors[0].Number = QStringLiteral("7");
  CurrentSession().LiveCompetitors[0].ClassNr = 0;
  f.Item("mnuGetEntryList")->trigger();
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].TeamName, QStringLiteral("Blue Racing"))
      << f.Announcements().join("\n").toStdString();
  ASSERT_EQ(CurrentSession().LiveCompetitors[0].Drivers.Length(), 1);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Drivers[0].FullName, QStringLiteral("Ann Lee"));
  // EntryList.txt is not served. Its absence is announced but does not keep the class file from
  // being applied.
  EXPECT_TRUE(f.Announcements().contains(server.Url("/lists/EntryList.txt") + " not found."));
}
