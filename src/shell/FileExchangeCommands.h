#pragma once

// File exchange commands of the main window: uploads, entry lists, settings packages and the CSV
// import. The work is FileExchange's; this wires it to the menus, the announcement list and the model.

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

class FileExchange;
class MainMenus;
class QAction;
class QObject;
class QTimer;
class QWidget;
struct Session;
class ShellUi;
class SessionHost;
class TfrmCSVImporter;
struct WindowRegistry;

class FileExchangeCommands {
 public:
  // What the commands ask of the main window.
  struct Hooks {
    std::function<void(const QString&)> announce;  // a line in the announcements
    std::function<QDateTime()> now;                // the clock of stamps and names
    std::function<QString()> programFile;          // the program file (empty: the running one)
    std::function<QString()> settingsFile;         // where the servers are read
    std::function<QString()> rawLogFileName;       // the raw log written now
    std::function<void()> loadSettings;            // Load Settings without its dialog
    std::function<void(QAction*)> loadTemplate;    // a template item is applied
    std::function<bool()> closing;                 // the main window is closing
  };
  FileExchangeCommands(SessionHost& host, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, QWidget& mainWindow,
                       QTimer& inputTimer, QTimer& displayTimer, Hooks hooks);
  ~FileExchangeCommands();

  // Connects the exchange's menu items (their handlers live while `context` does).
  void Wire(QObject* context);

  void mnuUploadLogfileClick();
  void SaveEntryList(QObject* sender);  // null: the ZID client's automatic save
  void GetEntryList();
  void PackageAndSendFiles();
  void mnuExportSettingsClick();
  void mnuImportSettingsClick();
  void Import();
  QString DownloadFile(const QString& url);
  FileExchange& Exchange();
  // Runs the CSV importer in place of showing it modally (check runs and tests).
  std::function<void(TfrmCSVImporter&)> RunImporter;

 private:
  SessionHost& host_;
  Session& session_;
  ShellUi& ui_;
  MainMenus& menus_;
  WindowRegistry& windows_;
  QWidget& mainWindow_;
  QTimer& inputTimer_;
  QTimer& displayTimer_;
  Hooks hooks_;
  std::unique_ptr<FileExchange> exchange_;
};
