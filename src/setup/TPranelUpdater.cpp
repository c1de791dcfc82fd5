/*
 * Shows the running program's version details, asks an update server for a newer version,
 * downloads it and hands it to the installer. FillVersionLabels derives currentversion and
 * checkurl; CheckUpdate needs both and fills Info, updateversion and updateurl, which
 * DownloadUpdate and btnInstallUpdateClick then use together with downloadpath. Transfers go
 * through Get, which keeps state_ and receiving_ so that the one-second timer and the progress
 * callback do not fight over the connection label. Fetching, starting a program and quitting are
 * function members, given defaults in the constructor and replaceable afterwards.
 */
#include "setup/TPranelUpdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <QWindow>

#include "platform/IniFile.h"
#include "utils/CommandLine.h"
#include "utils/ProgramLocation.h"
#include "utils/SystemInfo.h"
#include "widgets/GridUtilities.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// Looks for a line that begins with the name and " = ": for "ProductName", the line "ProductName =
// Abc" gives "Abc". A missing name gives an empty string, which FillVersionLabels uses as its cue
// to fall back.
QString VersionValue(const QStringList& list, const char* name) {
  const QString prefix = QString::fromLatin1(name) + QStringLiteral(" = ");
  for (const QString& line : list)
    if (line.startsWith(prefix)) return line.mid(prefix.size());
  return QString();
}

// An empty folder stays empty, because CheckUpdate reads an empty downloadpath as "not set" and
// then takes the user's Downloads folder. Adding a slash here would turn it into the root folder.
QString WithSlash(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace

TPranelUpdater::TPranelUpdater(WindowUi& ui, QWidget* parent) : QWidget(parent), ui_(ui) {
  setObjectName(QStringLiteral("PranelUpdater"));
  setWindowTitle(QStringLiteral("PranelUpdater"));
  // Set before the first show: changing the flags of a shown window hides it again, and without a
  // window manager nothing shows it back.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  resize(645, 368);
  auto* grid = new QGridLayout(this);
  const char* captions[][2] = {{"labApplication", "Application"},  {"labTitle", "Title"},
                               {"labExecute", "Executable"},       {"labVersion", "Version"},
                               {"labDeveloperLabel", "Developer"}, {"labCopyrightLabel", "Copyright"}};
  // These are the addresses of the label members, so the loop below can assign the members
  // themselves. The three arrays run in parallel, six entries each, and fill grid rows 0 to 5;
  // another entry means changing the loop bound and moving the fixed rows 6 to 8 down.
  QLabel** values[] = {&labApplicationName,    &labApplicationTItle, &labApplicationExe,
                       &labApplicationVersion, &labDeveloper,        &labCopyright};
  const char* valueNames[] = {"labApplicationName",    "labApplicationTItle", "labApplicationExe",
                              "labApplicationVersion", "labDeveloper",        "labCopyright"};
  for (int i = 0; i < 6; ++i) {
    auto* caption = new QLabel(QString::fromLatin1(captions[i][1]), this);
    caption->setObjectName(QString::fromLatin1(captions[i][0]));
    *values[i] = new QLabel(QStringLiteral("N/A"), this);
    (*values[i])->setObjectName(QString::fromLatin1(valueNames[i]));
    (*values[i])->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(caption, i, 0);
    grid->addWidget(*values[i], i, 1, 1, 3);
  }
  labConnectionState = new QLabel(QStringLiteral("Connection"), this);
  labConnectionState->setObjectName(QStringLiteral("labConnectionState"));
  labConnectionState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(labConnectionState, 6, 0, 1, 4);
  btnCheckUpdate = new QPushButton(QStringLiteral("Check Update"), this);
  btnCheckUpdate->setObjectName(QStringLiteral("btnCheckUpdate"));
  btnDownloadUpdate = new QPushButton(QStringLiteral("Download"), this);
  btnDownloadUpdate->setObjectName(QStringLiteral("btnDownloadUpdate"));
  // The buttons open in steps: Download once a check has given a URL, Install once the downloaded
  // file is in place.
  btnDownloadUpdate->setEnabled(false);
  btnInstallUpdate = new QPushButton(QStringLiteral("Install Update"), this);
  btnInstallUpdate->setObjectName(QStringLiteral("btnInstallUpdate"));
  btnInstallUpdate->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* button : {btnCheckUpdate, btnDownloadUpdate, btnInstallUpdate}) buttons->addWidget(button);
  grid->addLayout(buttons, 7, 0, 1, 4);
  mmoUpdate = new QPlainTextEdit(this);
  mmoUpdate->setObjectName(QStringLiteral("mmoUpdate"));
  mmoUpdate->setReadOnly(true);
  grid->addWidget(mmoUpdate, 8, 0, 1, 4);
  grid->setColumnStretch(1, 1);

  connect(btnCheckUpdate, &QPushButton::clicked, this, [this] { CheckUpdate(); });
  connect(btnDownloadUpdate, &QPushButton::clicked, this, [this] { DownloadUpdate(); });
  connect(btnInstallUpdate, &QPushButton::clicked, this, [this] { btnInstallUpdateClick(true); });
  // The timer is only configured here. FormShow starts it, and showEvent takes an inactive timer
  // to mean that the window has not been shown yet.
  tmrUpdate.setInterval(1000);
  connect(&tmrUpdate, &QTimer::timeout, this, [this] { tmrUpdateTimer(); });

  // The running program as the program knows itself: its version is then known without reading
  // its file.
  ProgramFile = CurrentProgramIdentity().ProgramFile;
  PublicKey = BuiltInUpdateKey();
  Fetch = [](const QString& url, const QString& destFile, const HttpProgress& progress) {
    HttpDownload(url, destFile, progress);
  };
  Start = [](const QString& program, const QStringList& arguments, const QString& folder) {
    return QProcess::startDetached(program, arguments, folder);
  };
  Terminate = [] { QCoreApplication::quit(); };

  // Needs the labels and ProgramFile from above. UpdateServer is still empty at this point, so
  // checkurl stays empty until LoadSettings has read the server and filled the labels again.
  FillVersionLabels();
  Memo(QStringLiteral("Your IP Addresses:"));
  for (const QString& address : GetIPAddressList()) Memo(address);
}

void TPranelUpdater::FillVersionLabels() {
  QStringList info;
  GetVersionInfoList(info);
  QString exe = VersionValue(info, "OriginalFilename");
  if (exe.isEmpty()) exe = QFileInfo(ProgramFile).fileName();
  // The version read from the program file comes first, and the FileVersion entry of the list
  // serves only when that is empty. CheckUpdate sends this value to the server and compares it
  // with the answer.
  currentversion = GetFileVersionText(ProgramFile).trimmed();
  if (currentversion.isEmpty()) currentversion = VersionValue(info, "FileVersion").trimmed();
  labApplicationName->setText(VersionValue(info, "ProductName"));
  labApplicationTItle->setText(VersionValue(info, "FileDescription"));
  labApplicationExe->setText(exe);
  labApplicationVersion->setText(currentversion);
  labDeveloper->setText(VersionValue(info, "CompanyName"));
  labCopyright->setText(VersionValue(info, "LegalCopyright"));
  setWindowTitle(QStringLiteral("About: ") + VersionValue(info, "ProductName") + QStringLiteral(" version ") +
                 currentversion);
  // An address that is already set is kept, so one assigned from outside survives repeated calls.
  // Whoever changes UpdateServer must clear checkurl first, as LoadSettings does.
  if (checkurl.isEmpty() && !UpdateServer.trimmed().isEmpty()) checkurl = UpdateCheckUrl(UpdateServer, exe);
}

void TPranelUpdater::LoadSettings(IniFile& ini) {
  UpdateServer = ini.ReadString(QStringLiteral("Updater"), QStringLiteral("Server"), QString()).trimmed();
  downloadpath = WithSlash(ini.ReadString(QStringLiteral("Updater"), QStringLiteral("DownloadFolder"), QString()));
  checkurl.clear();
  FillVersionLabels();
}

void TPranelUpdater::SaveSettings(IniFile& ini) {
  ini.WriteString(QStringLiteral("Updater"), QStringLiteral("Server"), UpdateServer);
  // If CheckUpdate has filled an empty folder with the default one, that path is written and is a
  // fixed setting from then on.
  ini.WriteString(QStringLiteral("Updater"), QStringLiteral("DownloadFolder"), downloadpath);
}

void TPranelUpdater::Memo(const QString& line) { mmoUpdate->appendPlainText(line); }

// The last argument makes leftJustified cut as well as pad: "Ready" gets 14 spaces, and a text
// longer than 19 characters loses its end.
QString TPranelUpdater::StateText(const QString& state) { return state.leftJustified(19, QLatin1Char(' '), true); }

// Fetches one file and reports failure by exception; the return value is true whenever it returns.
// An address without the https scheme, in upper or lower case, is refused before the state or the
// counters change.
bool TPranelUpdater::Get(const QString& url, const QString& destFile, bool showProgress) {
  if (!url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
    throw EHttpError(QStringLiteral("Updates come only over HTTPS: ") + url, 0);
  state_ = QStringLiteral("Connected");
  // Reset for each transfer, so the byte count that DownloadUpdate reports afterwards belongs to
  // its own download.
  bytesin = 0;
  bytestotal = 0;
  // While this is set the timer leaves the label alone; otherwise it would overwrite the progress
  // text with the state once a second.
  receiving_ = showProgress;
  HttpProgress progress;
  if (showProgress)
    progress = [this](qint64 received, qint64 total) {
      bytesin = received;
      bytestotal = total;
      // A total of zero or less counts as unknown, which also keeps it out of the division. With
      // 500 of 2000 bytes the label reads "Downloading Update:500/2000 (25.00%)".
      labConnectionState->setText(bytestotal <= 0
                                      ? QStringLiteral("Downloading Update:") + QString::number(bytesin)
                                      : QStringLiteral("Downloading Update:") + QString::number(bytesin) +
                                            QLatin1Char('/') + QString::number(bytestotal) + QStringLiteral(" (") +
                                            QString::number(100.0 * double(bytesin) / double(bytestotal), 'f', 2) +
                                            QStringLiteral("%)"));
      return true;
    };
  try {
    Fetch(url, destFile, progress);
  } catch (...) {
    // Both must be put back before the exception goes on. A receiving_ left true would stop the
    // timer from updating the label until another transfer ended.
    state_ = QStringLiteral("Ready");
    receiving_ = false;
    throw;
  }
  state_ = QStringLiteral("Ready");
  receiving_ = false;
  return true;
}

// Makes two requests: one registers this machine's version, the other asks for the update
// information. Failures to connect end in a memo line and a normal return, so a caller has to look
// at Info to learn the outcome. An invalid date leaves by exception instead.
void TPranelUpdater::CheckUpdate() {
  if (downloadpath.isEmpty()) downloadpath = WithSlash(GetKnownFolderPath(kFolderIdDownloads));
  downloadpath = WithSlash(downloadpath);
  // The server may have been set since the labels were last filled, so the address gets one more
  // chance to be built before the check gives up.
  if (checkurl.isEmpty()) FillVersionLabels();
  if (checkurl.isEmpty()) {
    Memo(QStringLiteral("No update server is configured ([Updater] Server)."));
    return;
  }
  const QString machine = GetMachineName(), user = GetLoginUserName();
  const QString cacheFolder = WithSlash(cachepath.isEmpty() ? GetKnownFolderPath(kFolderIdInternetCache) : cachepath);
  QDir().mkpath(cacheFolder);
  const QString registerUrl = UpdateRegisterUrl(checkurl, machine, user, currentversion);
  // Registration is a side matter: a failure is noted and the check goes on. The answer is not
  // read, and its file is removed right after.
  try {
    Get(registerUrl, cacheFolder + QStringLiteral("register.tmp"), false);
  } catch (const std::exception&) {
    Memo(QStringLiteral("Could not register version info: ") + registerUrl);
  }
  QFile::remove(cacheFolder + QStringLiteral("register.tmp"));

  Memo(QStringLiteral("Connecting to server: ") + checkurl);
  const QString queryUrl = UpdateQueryUrl(checkurl, machine, user, currentversion);
  const QString answer = cacheFolder + UrlFileName(checkurl);
  try {
    Get(queryUrl, answer, false);
  } catch (const std::exception&) {
    Memo(QStringLiteral("Could not reach update server: ") + queryUrl);
    return;
  }
  if (!QFile::exists(answer)) {
    Memo(answer + QStringLiteral(" not found."));
    return;
  }
  Info = ReadUpdateInfo(answer);
  updateversion = Info.Version;
  // Info has been replaced by now, so NeedUpdate sees that there is no version. The server's raw
  // answer goes into the memo ahead of the message, to show what came back instead.
  if (!Info.HasVersion()) {
    QFile file(answer);
    Memo((file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString()) +
         QStringLiteral("Connection to Server failed. Update Information not available. Please try again later."));
    return;
  }
  Memo(QStringLiteral("Version=") + updateversion);
  if (!Info.DateValid) throw EConvertError(QStringLiteral("Not a date: [Updater] date of ") + answer);
  updatedate = Info.Date;
  Memo(QStringLiteral("Updated ") + updatedate.toString(QStringLiteral("MM/dd/yyyy")));
  Memo(QStringLiteral("URL:") + (Info.Url.isEmpty() ? QStringLiteral("N/A") : Info.Url));
  updateurl = Info.Url;
  // Depends on the URL alone, not on the version, so the version already running can be downloaded
  // again.
  btnDownloadUpdate->setEnabled(!updateurl.isEmpty());
  // The label uses the same numeric comparison as the start-up check.
  const bool newer = ::NeedUpdate(currentversion, updateversion);
  // The colours are set in both cases, so a later check that finds nothing newer turns the green
  // and red of an earlier one back to black.
  QPalette buttonPalette = btnDownloadUpdate->palette();
  buttonPalette.setColor(QPalette::ButtonText, newer ? Qt::darkGreen : Qt::black);
  btnDownloadUpdate->setPalette(buttonPalette);
  QPalette labelPalette = labApplicationVersion->palette();
  labelPalette.setColor(QPalette::WindowText, newer ? Qt::red : Qt::black);
  labApplicationVersion->setPalette(labelPalette);
  if (newer) {
    // NeedUpdate can run this check while the window is hidden, when there is no point in moving
    // the focus.
    if (isVisible()) btnDownloadUpdate->setFocus();
    labApplicationVersion->setText(QStringLiteral("Current: ") + currentversion +
                                   QStringLiteral(". New version available: ") + updateversion + QStringLiteral("."));
  } else {
    labApplicationVersion->setText(QStringLiteral("Current: ") + currentversion + QStringLiteral(" is up to date (") +
                                   updateversion + QStringLiteral(")."));
  }
}

bool TPranelUpdater::NeedUpdate() {
  try {
    CheckUpdate();
    // CheckUpdate also returns normally when it got no usable answer, hence the HasVersion test.
    // The leading :: is needed because this method's own name hides the free function that
    // compares two versions.
    return Info.HasVersion() && ::NeedUpdate(currentversion, updateversion);
  } catch (const std::exception&) {
    return false;
  }
}

void TPranelUpdater::DownloadUpdate() {
  if (updateurl.isEmpty()) return;
  const QString name = UrlFileName(updateurl);
  const QString target = downloadpath + name;
  const QString temp = downloadpath + QFileInfo(name).completeBaseName() + QStringLiteral(".tmp");
  // A leftover of an earlier attempt has to go first. If it cannot be deleted, for instance
  // because it is in use, nothing is fetched.
  if (QFile::exists(temp) && !QFile::remove(temp)) {
    ui_.ShowMessage(QStringLiteral("Could not download file. Please restart the software and try again."));
    return;
  }
  Memo(QStringLiteral("Downloading ") + updateurl + QStringLiteral(" to ") + target);
  btnInstallUpdate->setEnabled(false);
  try {
    Get(updateurl, temp, true);
  } catch (const std::exception& e) {
    ui_.ShowMessage(QString::fromUtf8(e.what()));
    QFile::remove(temp);
    return;
  }
  // Nothing unverified ever takes the download's name.
  const QString refused = VerifyUpdateFile(temp, Info.Sha256, Info.Signature, PublicKey);
  // VerifyUpdateFile returns the reason for a refusal, so an empty string is the pass.
  if (!refused.isEmpty()) {
    QFile::remove(temp);
    Memo(QStringLiteral("*** Update refused: ") + refused);
    ui_.ShowMessage(QStringLiteral("Update refused: ") + refused);
    return;
  }
  const QString backup = downloadpath + QFileInfo(name).completeBaseName() + QStringLiteral(".bak");
  if (QFile::exists(target)) {
    // QFile::rename does not overwrite, so the old backup must go before the target can take its
    // name, and the target must move before the temporary file can take its place.
    QFile::remove(backup);
    if (!QFile::rename(target, backup))
      Memo(QStringLiteral("Could not rename ") + target + QStringLiteral(" to ") + backup);
  }
  if (!QFile::rename(temp, target)) Memo(QStringLiteral("Could not rename ") + temp + QStringLiteral(" to ") + target);
  Memo(QStringLiteral("Update ") + name + QStringLiteral(" downloaded, ") + QString::number(bytesin) +
       QStringLiteral(" bytes to ") + downloadpath);
  const bool ready = QFile::exists(target);
  btnInstallUpdate->setEnabled(ready);
  if (ready) {
    Memo(QStringLiteral("Update downloaded and ready to install."));
    Memo(QStringLiteral("Please click Install Update to complete the installation."));
    btnInstallUpdate->setFocus();
  }
}

// Hands this window's state and callbacks to a local UpdateInstaller. This instance ends only when
// the result is Restarted; after another result the window stays open with the messages in the
// memo.
void TPranelUpdater::btnInstallUpdateClick(bool withSender) {
  UpdateInstaller installer;
  installer.ProgramFile = ProgramFile;
  installer.DownloadFolder = downloadpath;
  installer.FileName = UrlFileName(updateurl);
  installer.CurrentVersion = currentversion;
  installer.Memo = [this](const QString& line) { Memo(line); };
  installer.Message = [this](const QString& text) { ui_.ShowMessage(text); };
  installer.Start = Start;
  if (installer.Install(withSender) == UpdateInstaller::Result::Restarted && Terminate) Terminate();
}

// Finishes an installation in a program started with the INSTALLING switch. The check has to run
// first, because updateurl is not among the saved settings and is empty in a new process. It
// installs a file that is already in the download folder and does not download one.
void TPranelUpdater::ContinueInstall() {
  tmrUpdate.setInterval(1000);
  CheckUpdate();
  if (!updateurl.isEmpty() && QFile::exists(downloadpath + UrlFileName(updateurl))) {
    btnInstallUpdate->setEnabled(true);
    Memo(QStringLiteral("Update downloaded and ready to install."));
    btnInstallUpdateClick(true);
  }
}

void TPranelUpdater::FormShow() {
  // Filled again because UpdateServer or ProgramFile may have been set since the constructor ran.
  FillVersionLabels();
  raise();
  activateWindow();
  if (HasCmdLineSwitch(QStringLiteral("INSTALLING"))) {
    // Slows the label's refresh until ContinueInstall, due after the same five seconds, sets one
    // second again.
    tmrUpdate.setInterval(5000);
    QTimer::singleShot(5000, this, [this] { ContinueInstall(); });
  }
  tmrUpdate.start();
}

void TPranelUpdater::tmrUpdateTimer() {
  if (!receiving_) labConnectionState->setText(StateText(state_));
}

void TPranelUpdater::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Nothing here stops the timer once FormShow has started it, so later shows skip FormShow and do
  // not schedule ContinueInstall a second time.
  if (!tmrUpdate.isActive()) FormShow();
}

void TPranelUpdater::mouseDoubleClickEvent(QMouseEvent*) {
  const QString caption = windowTitle();
  setWindowTitle(QStringLiteral("Form Pixels Per Inch: ") + QString::number(logicalDpiX()));
  // With this window as the context object, Qt drops the pending call if the window is destroyed
  // within the second.
  QTimer::singleShot(1000, this, [this, caption] { setWindowTitle(caption); });
}

// The filters (3, checked) and (12, unchecked) give the lines "0312" and "0100", so each state
// stands below its number. Two digits are a minimum: a number from 100 up takes three and shifts
// the columns after it.
QString AboutFallbackText(const QString& title, const QString& version, const QList<QPair<int, bool>>& filters) {
  QString numbers, states;
  for (const auto& [number, checked] : filters) {
    numbers += QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    states += checked ? QStringLiteral("01") : QStringLiteral("00");
  }
  return title + QStringLiteral(" ") + version + QLatin1Char('\n') + numbers + QLatin1Char('\n') + states;
}

void MakeUpdaterWindow(WindowContext& context) {
  auto* updater = new TPranelUpdater(context.Ui, context.MainWindow);
  // The updater has a parent, so without this flag it would be drawn inside the main window rather
  // than as a window of its own.
  updater->setWindowFlag(Qt::Window, true);
  try {
    // Settings that cannot be read are logged, and the window is still made with its defaults.
    // They have to be loaded before show(), which leads through showEvent and FormShow to
    // ContinueInstall.
    IniFile ini(context.SettingsFile);
    updater->LoadSettings(ini);
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("loading the updater's settings"));
  }
  context.Windows.Provide<TPranelUpdater>(updater);
  if (HasCmdLineSwitch(QStringLiteral("INSTALLING"))) updater->show();
}
