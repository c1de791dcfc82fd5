/*
 * Default behaviour for report windows that expose their options: items and submenus are found by
 * object name among the window's children. The notice merges item changes and the window's show
 * and hide events into one signal.
 */
#include "widgets/ReportOptionsPort.h"

#include <QAction>
#include <QEvent>
#include <QMenu>

#include "widgets/MirrorBinder.h"
#include "widgets/ToolWindow.h"

ReportOptionsNotice::ReportOptionsNotice(ToolWindow& window) : window_(window) {
  window_.installEventFilter(this);  // shown or hidden: the tab's Open Window button follows
}

void ReportOptionsNotice::Watch() {
  // Calling this again picks up new items, and the unique connection keeps those already watched
  // from signalling twice.
  for (QAction* item : window_.findChildren<QAction*>())
    connect(item, &QAction::changed, this, &ReportOptionsNotice::Changed, Qt::UniqueConnection);
}

bool ReportOptionsNotice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) emit Changed();
  return false;
}

ReportOptionsPort::~ReportOptionsPort() = default;

QAction* ReportOptionsPort::OptionItem(const QString& name) { return FindMenuItem(&OptionsWindow(), name); }

QMenu* ReportOptionsPort::OptionSubmenu(const QString& name) {
  if (auto* menu = OptionsWindow().findChild<QMenu*>(name)) return menu;
  QAction* item = OptionItem(name);
  return item ? item->menu() : nullptr;
}

void ReportOptionsPort::RunOptionCommand(ReportCommand command) {
  if (command == ReportCommand::Rebuild) OptionsWindow().FormShow();
}

ReportOptionsNotice& ReportOptionsPort::OptionsNotice() {
  // OptionsWindow is pure virtual, so the notice cannot be made in this class's constructor and
  // waits for the first call.
  if (!notice_) notice_ = std::make_unique<ReportOptionsNotice>(OptionsWindow());
  return *notice_;
}
