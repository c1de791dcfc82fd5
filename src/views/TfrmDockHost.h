#pragma once

// Two small windows beside the views. The dock host is a free-standing window whose tabs are a dock
// site, so that a group of views can stand on another screen. The alert window is a borderless,
// half-transparent message over the main window for short urgent texts.

#include <QTimer>
#include <functional>

#include "widgets/ToolWindow.h"

class DockSite;
class QLabel;
class QTabWidget;

class TfrmDockHost : public ToolWindow {
  Q_OBJECT

 public:
  // settingsFiles(): the settings file's two candidate names, the first the one written directly.
  TfrmDockHost(QWidget* owner, std::function<QStringList()> settingsFiles);
  ~TfrmDockHost() override;

  void FormCreate();
  void FormClose();
  void FormDestroy();
  void FormResize();
  bool pgPageControlUnDock(const QWidget& window) const;

  QTabWidget* pgPageControl = nullptr;
  DockSite* Site = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString SettingsFile() const;  // the first that exists, else the first
  std::function<QStringList()> settingsFiles_;
  bool destroyed_ = false;
};

class TfrmAlert : public ToolWindow {
  Q_OBJECT

 public:
  explicit TfrmAlert(QWidget* owner);

  // The text the next show puts into txtAlert.
  QString AlertText;
  QLabel* imgAlert = nullptr;
  QLabel* txtAlert = nullptr;
  QTimer Timer;                  // interval 0: off; its tick hides the window
  QColor FontColor = Qt::black;  // the label's font colour before it is made readable
  // A click on the label hides the window; a long load that shows its progress there turns it off.
  bool DismissOnClick = true;

  void FormShow() override;
  void HideAlert();
  // The window's colour (a caller may set another before showing).
  void SetColor(const QColor& color);
  QColor Color() const;
  // The label's font colour as the last show made it readable.
  QColor TextColor() const;

 protected:
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormHide();
};

struct WindowContext;
// Make the two windows for the main window ("TfrmDockHost", "TfrmAlert").
void MakeDockHost(WindowContext& context);
void MakeAlertWindow(WindowContext& context);
