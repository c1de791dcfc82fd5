#pragma once

// The settings dialog: one modeless, stay-on-top window whose pages edit the settings of every
// other window. It keeps almost no state of its own; each control is a view of a setting, of a main
// window option item or of another window's menu item.

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "widgets/SetupPage.h"
#include "widgets/WindowRegistry.h"

class QLabel;
class QStatusBar;
class QTabWidget;
class NumericField;
class SetupMapPort;
class SetupGraphPort;

class TfrmSetup : public ToolWindow, public SetupPeer, public SetupFrame {
  Q_OBJECT

 public:
  // main may be null (no main window: its mirrors and commands do nothing).
  TfrmSetup(WindowContext& context, std::unique_ptr<SetupMainWindow> main, QWidget* owner = nullptr);
  ~TfrmSetup() override;

  // The other windows the pages act on; each may give null.
  std::function<SetupMapPort*()> MapPort;
  std::function<SetupGraphPort*()> GraphPort;

  // Loads the server address history ("ServerAddress.txt" of the data folder).
  void FormCreate();
  void FormShow() override;
  bool ShowPart(const QString& part) override;
  QTabWidget* Pages() const { return pgMain; }
  // A page by object name ("tabGeneral"); null when none.
  SetupPage* Page(const QString& objectName) const;
  // An edit of any page by object name; null when none.
  NumericField* Edit(const QString& objectName) const;
  QString HistoryFile() const;
  QString StatusText(int panel) const;

  // SetupPeer
  bool Visible() const override { return isVisible(); }
  bool TrackEditorShown() const override;
  void RefreshTrackEditor() override;
  void PrepareTrackEditor() override;
  void ShowInputCount(int32_t packets) override;
  void ShowBufferLength(qsizetype bytes) override;
  void RefreshSettings() override;
  void ShowPitStopsPage() override { ShowPage(QStringLiteral("tabPitStops")); }
  void SetConnectionFields(const QString& logPath, const QString& databasePath, const QString& address,
                           const QString& port) override;

  // SetupFrame
  void ApplySettings() override;
  void ShowPage(const QString& objectName) override;
  void FieldChanged(QWidget* edit) override;
  SetupMainWindow* Main() const override { return main_.get(); }
  WindowUi& Ui() const override;
  WindowContext* Context() const override { return &context_; }
  void ShowStatus(int panel, const QString& text) override;

  // Counts of what ran, for tests and the bench.
  int RefreshCount() const { return refreshCount_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AddPage(SetupPage* page);
  void PageChanged(int index);
  // The pace threshold from its edit, with the edit's colours.
  void TakePaceThreshold();

  WindowContext& context_;
  std::unique_ptr<SetupMainWindow> main_;
  QTabWidget* pgMain = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* panels_[2] = {nullptr, nullptr};
  std::vector<SetupPage*> pages_;
  int refreshCount_ = 0;
};
