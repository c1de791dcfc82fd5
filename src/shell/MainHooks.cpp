/*
 * Looks up registered windows by name and creates them in a fixed order. Factories sit in one
 * shared map, and CreateWindows walks the order list, runs the factory found under each name and
 * returns the names it ran. Registration therefore has to come before CreateWindows.
 */
#include "shell/MainHooks.h"

#include "platform/IniFile.h"

RefreshPeer* WindowRegistry::Peer(const QString& formName) const {
  const auto it = Peers.find(formName);
  return it == Peers.end() ? nullptr : it->second;
}

ToolWindow* WindowRegistry::Form(const QString& formName) const {
  const auto it = Forms.find(formName);
  return it == Forms.end() ? nullptr : it->second;
}

// Returns a copy of the pointers, so a caller's loop is not disturbed when the registry's lists
// change. Null entries are left out; a window held in two lists would come twice.
std::vector<ToolWindow*> WindowRegistry::AllWindows() const {
  std::vector<ToolWindow*> all;
  for (const auto& [name, window] : Forms)
    if (window) all.push_back(window);
  for (const auto* list : {&TimingWindows, &ClockWindows, &TimeCards})
    for (ToolWindow* window : *list)
      if (window) all.push_back(window);
  return all;
}

// Built on the first call, so static initialisers elsewhere can register in whatever order they
// run.
std::map<QString, WindowFactory>& WindowFactories() {
  static std::map<QString, WindowFactory> factories;
  return factories;
}

QStringList CreateWindows(TfrmMain& main) {
  QStringList made;
  for (const QString& name : WindowCreationOrder()) {
    const auto it = WindowFactories().find(name);
    // A name without a factory is skipped, not an error.
    if (it == WindowFactories().end() || !it->second) continue;
    it->second(main);
    made << name;
  }
  return made;
}

// CreateWindows never runs a factory registered under a name missing here.
const QStringList& WindowCreationOrder() {
  static const QStringList order = {
      QStringLiteral("TfrmAlert"),          QStringLiteral("TPranelUpdater"),       QStringLiteral("TfrmDockHost"),
      QStringLiteral("TF3"),                QStringLiteral("TF4"),                  QStringLiteral("TF1"),
      QStringLiteral("TfrmReplayRemote"),   QStringLiteral("TfrmLapChart"),         QStringLiteral("TfrmLapChartGraph"),
      QStringLiteral("TfrmQuickPrint"),     QStringLiteral("TfrmLineChart"),        QStringLiteral("TfrmPitLaneMonitor"),
      QStringLiteral("TfrmCSVImporter"),    QStringLiteral("TF2"),                  QStringLiteral("TfrmStartAudit"),
      QStringLiteral("TfrmWindowManager"),  QStringLiteral("TfrmExcelInterface"),   QStringLiteral("TfrmPitStopAnalysis"),
      QStringLiteral("TfrmStintReport"),    QStringLiteral("TfrmDriveTimesReport"), QStringLiteral("TfrmRunningOrder"),
      QStringLiteral("TfrmTimeLineAudit"),  QStringLiteral("TfrmDriverPerformance"), QStringLiteral("TfrmPitWindows"),
      QStringLiteral("TfrmFlagTimes"),      QStringLiteral("TfrmLegend"),           QStringLiteral("TfrmLinearMap"),
      QStringLiteral("TfrmPostPitCar"),     QStringLiteral("TfrmSetup"),            QStringLiteral("TfrmZID")};
  return order;
}
