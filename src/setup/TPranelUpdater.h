#pragma once

// The updater window, which is also the About box: the program's version information, the update
// check against the configured update server, the download (HTTPS, SHA-256 and signature checked)
// and the installation over the running program.

#include <QDate>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/Http.h"
#include "setup/core/UpdateCheck.h"

class IniFile;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class WindowUi;

class TPranelUpdater : public QWidget {
  Q_OBJECT

 public:
  explicit TPranelUpdater(WindowUi& ui, QWidget* parent = nullptr);

  // [Updater] Server of the settings file: the update server's root ("https://host/path").
  // Empty: no update server, nothing is asked.
  QString UpdateServer;
  QString checkurl;
  QString currentversion;
  QString updateversion = QStringLiteral("N/A");
  QString updateurl;
  QDate updatedate;
  QString downloadpath;  // with a final "/"
  QString cachepath;     // where the server's answer is kept; empty: the user's cache folder
  qint64 bytesin = 0;
  qint64 bytestotal = 0;
  UpdateInfo Info;  // the last answer of the server

  // Fetches url into a file (tests serve it from loopback).
  std::function<void(const QString& url, const QString& destFile, const HttpProgress& progress)> Fetch;
  // Starts the installed program; true when started.
  std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)> Start;
  // The program file the installation replaces.
  QString ProgramFile;
  // The key updates must be signed with (the release key unless a test sets another).
  QByteArray PublicKey;
  // Ends this instance after a restart (the application quits; tests count).
  std::function<void()> Terminate;

  void LoadSettings(IniFile& ini);
  void SaveSettings(IniFile& ini);
  bool NeedUpdate();
  void CheckUpdate();
  void DownloadUpdate();
  void btnInstallUpdateClick(bool withSender);
  void ContinueInstall();
  void FormShow();
  void tmrUpdateTimer();
  // The HTTP client's state as the 19-character label text.
  static QString StateText(const QString& state);

  QLabel* labApplicationName = nullptr;
  QLabel* labApplicationTItle = nullptr;
  QLabel* labApplicationExe = nullptr;
  QLabel* labApplicationVersion = nullptr;
  QLabel* labDeveloper = nullptr;
  QLabel* labCopyright = nullptr;
  QLabel* labConnectionState = nullptr;
  QPushButton* btnCheckUpdate = nullptr;
  QPushButton* btnDownloadUpdate = nullptr;
  QPushButton* btnInstallUpdate = nullptr;
  QPlainTextEdit* mmoUpdate = nullptr;
  QTimer tmrUpdate;

 protected:
  void showEvent(QShowEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void FillVersionLabels();
  void Memo(const QString& line);
  bool Get(const QString& url, const QString& destFile, bool showProgress);

  WindowUi& ui_;
  QString state_ = QStringLiteral("Ready");
  bool receiving_ = false;
};

// The About text of the alert window when the updater is missing: title and version, then the
// input filters' numbers as two digits each and, below, "01" or "00" for each one's check state.
QString AboutFallbackText(const QString& title, const QString& version, const QList<QPair<int, bool>>& filters);

struct WindowContext;
// Makes the updater for the main window (its [Updater] settings read) and shows it when the program
// was started to finish an installation.
void MakeUpdaterWindow(WindowContext& context);
