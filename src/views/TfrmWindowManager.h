#pragma once

// A scaled map of the whole desktop with its monitors and a live thumbnail of every floating window
// of the program: drag a thumbnail to move its window, double-click it for full screen on its
// monitor, pick a window from the Windows menu, or arrange them all at once.

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class WindowUi;

class TfrmWindowManager : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmWindowManager(WindowUi& ui, QWidget* parent = nullptr);

  // The monitors' rectangles in screen order, and the program's windows in creation order; tests
  // give their own.
  std::function<std::vector<QRect>()> Monitors;
  std::function<std::vector<QWidget*>()> Windows;

  void RefreshDisplay();
  void ToggleFullScreenMode(QLabel* thumbnail);
  void SelectWIndow(QAction* item);
  void mnuCascadeWindowsClick();
  void mnuStackWindowsClick();
  void mnuCenterWindowsClick();
  void mnuRestoreMinimizedClick();
  void mnuRefreshDisplayClick();
  // A drag of a thumbnail from start to end (map pixels) with the left button moves its window.
  void DragThumbnail(QLabel* thumbnail, const QPoint& start, const QPoint& end, Qt::MouseButton button);

  double Scale = 0.0;
  QRect Desktop;
  QLabel* imgDesktop = nullptr;
  QImage DesktopImage;
  QMenuBar* MenuBar = nullptr;
  QMenu* mnuWindows = nullptr;
  QAction* mnuRefreshDisplay = nullptr;
  QTimer tmrRefreshDisplay;
  // The thumbnails, reused slot by slot; each one's "windowIndex" property names its window.
  std::vector<QLabel*> forms;
  // The popup of a window's thumbnail: the window's own popup, else that of its first grid or
  // image that has one, else the window's actions; null when none. The thumbnail last pressed
  // hands it to the map as well.
  static QMenu* WindowPopup(QWidget* window);
  QMenu* ThumbnailPopup(QLabel* thumbnail) const;
  QMenu* CurrentPopup() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Visible windows of the program without a parent, in order, except this one.
  std::vector<QWidget*> ArrangedWindows() const;
  QWidget* WindowOf(QLabel* thumbnail) const;
  void Blink(QLabel* thumbnail, int remaining);

  // A window's thumbnail as last grabbed; grabbed again only after the window asked for a repaint
  // or its place on the map changed (a grab renders the whole window).
  struct Thumbnail {
    QPointer<QWidget> Window;
    QSize Size;
    QPixmap Picture;
    bool Dirty = true;
  };
  const QPixmap& ThumbnailOf(QWidget* window, const QSize& size);

  void ShowPopup(QMenu* menu, const QPoint& global);

  WindowUi& ui_;
  QPointer<QMenu> popup_;
  QPoint startPosition_;
  std::vector<QPointer<QWidget>> lastWindows_;
  std::vector<Thumbnail> thumbnails_;
};

struct WindowContext;
// Floats over the main window, which shows it from its Pop-Ups menu.
void MakeWindowManager(WindowContext& context);
