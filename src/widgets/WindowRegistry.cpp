/*
 * Looks up, lists and makes the program's windows. Makers sit in static maps, keyed by registered
 * name, by numbered kind or by first-use key, while windows already made are found through the
 * registry's Forms and its typed lists. CreateWindows runs the makers in a fixed order; OpenView
 * resolves a view name, returning an existing window before it runs a maker. Both hand what they
 * made the context's session. The registry's own Context must be set before it can make numbered
 * or first-use windows.
 */
#include "widgets/WindowRegistry.h"

#include <QRegularExpression>
#include <algorithm>
#include <set>

#include "platform/IniFile.h"
#include "widgets/FirstUseWindows.h"

// An entry that holds null gives the same answer as a name that is not registered.
ToolWindow* WindowRegistry::Form(const QString& formName) const {
  const auto it = Forms.find(formName);
  return it == Forms.end() ? nullptr : it->second;
}

// A window may stand in Forms and in a typed list as well; seen lets it through once, at the place
// where it is first met, and add drops the null slots of the numbered lists.
std::vector<ToolWindow*> WindowRegistry::AllWindows() const {
  std::vector<ToolWindow*> all;
  std::set<ToolWindow*> seen;
  const auto add = [&all, &seen](ToolWindow* window) {
    if (window && seen.insert(window).second) all.push_back(window);
  };
  for (const auto& [name, window] : Forms) add(window);
  for (const auto* list : {&FindAll<TimingWindows>(), &FindAll<ClockWindows>(), &FindAll<TimeCards>()})
    for (ToolWindow* window : *list) add(window);
  for (ToolWindow* window : PeerWindows(FindAll<TrackMapPeer>())) add(window);
  for (ToolWindow* window : PeerWindows(FindAll<GraphPeer>())) add(window);
  for (ToolWindow* window : PeerWindows(FindAll<SpreadsheetPeer>())) add(window);
  // What Find answers may be in the FindAll lists already, which seen takes care of. A peer that
  // is not a ToolWindow casts to null and is dropped.
  add(dynamic_cast<ToolWindow*>(Find<TrackMapPeer>()));
  add(dynamic_cast<ToolWindow*>(Find<SpreadsheetPeer>()));
  if (const AnalysisMapService* maps = Find<AnalysisMapService>())
    for (const auto& [name, map] : maps->AllMade()) add(map.Window);
  return all;
}

// Goes by Forms alone, so a window kept just in a typed list does not appear, and leaves out the
// names that ProgramWindow knows.
std::vector<ToolWindow*> WindowRegistry::OtherWindows() const {
  std::vector<ToolWindow*> others;
  for (const auto& [name, window] : Forms)
    if (window && !ProgramWindow(name)) others.push_back(window);
  return others;
}

// Without a context the registry's own is used. True says that a maker ran, not that a window is
// now registered under the name; Form tells that.
bool WindowRegistry::Make(const QString& registeredName, WindowContext* context) {
  if (!context) context = Context;
  const auto it = WindowFactories().find(registeredName);
  if (!context || it == WindowFactories().end() || !it->second) return false;
  it->second(*context);
  return true;
}

// False for a window that is there already as well as for an unknown key, so the result does not
// tell whether the window exists.
bool WindowRegistry::MakeFirstUse(const void* key) {
  const auto it = FirstUseWindows().find(key);
  if (!Context || it == FirstUseWindows().end() || Form(it->second.Name)) return false;
  return OpenView(*Context, it->second.Name) != nullptr;
}

void WindowRegistry::MakeFirstUseWindows() {
  // Makers run while the map is walked. A std::map keeps its iterators valid when entries are
  // added, but a maker that erased the current entry would break the loop.
  for (const auto& [key, window] : FirstUseWindows()) MakeFirstUse(key);
}

bool WindowRegistry::CanCreate(const QString& kind) const {
  const auto it = NumberedWindowMakers().find(kind);
  return Context && it != NumberedWindowMakers().end() && it->second;
}

// Makes the window and sets its session, no more: storing it at its number and setting its Tag are
// left to the caller, as OpenView does.
ToolWindow* WindowRegistry::CreateNumbered(const QString& kind, int32_t number, const QString& cars) {
  if (!CanCreate(kind)) return nullptr;
  // CanCreate has vouched for both Context and the kind; without it at() would throw on an unknown
  // kind.
  ToolWindow* window = NumberedWindowMakers().at(kind)(*Context, number, cars);
  if (window) window->SetWindowSession(Context->Session);
  return window;
}

// The map is built at the first call, so code that runs before main can add makers whatever the
// initialisation order of the source files. The other static maps here work the same way.
std::map<QString, WindowFactory>& WindowFactories() {
  static std::map<QString, WindowFactory> factories;
  return factories;
}

std::map<QString, WindowDeclaration>& WindowDeclarations() {
  static std::map<QString, WindowDeclaration> declarations;
  return declarations;
}

std::vector<std::pair<QString, PopupsItem>> DeclaredPopupsItems() {
  std::vector<std::pair<QString, PopupsItem>> items;
  for (const auto& [name, declaration] : WindowDeclarations())
    if (!declaration.Popups.Item.isEmpty()) items.emplace_back(name, declaration.Popups);
  // The items arrive in name order and a stable sort keeps that order among equal places: A at 2,
  // B at 2 and C at 1 come out as C, A, B.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.second.Place < b.second.Place; });
  return items;
}

std::map<QString, NumberedWindowMaker>& NumberedWindowMakers() {
  static std::map<QString, NumberedWindowMaker> makers;
  return makers;
}

const QStringList& NumberedWindowKinds() {
  static const QStringList kinds = {QStringLiteral("TimingWindow"), QStringLiteral("Clock"),
                                    QStringLiteral("Map"),          QStringLiteral("Graph"),
                                    QStringLiteral("Excel"),        QStringLiteral("TimeCard")};
  return kinds;
}

std::map<const void*, FirstUseWindow>& FirstUseWindows() {
  static std::map<const void*, FirstUseWindow> windows;
  return windows;
}

namespace {

// The map is keyed by address, so a name needs a walk through it. The pointer returned stays good
// while its entry exists, since std::map does not move its entries.
const FirstUseWindow* FirstUseOf(const QString& registeredName) {
  for (const auto& [key, window] : FirstUseWindows())
    if (window.Name == registeredName) return &window;
  return nullptr;
}

}  // namespace

bool MadeOnFirstUse(const QString& registeredName) { return FirstUseOf(registeredName) != nullptr; }

// The counterpart of MakeFirstUse for callers that have the name instead of the key; it too
// refuses when the window is already registered.
bool MakeFirstUseByName(WindowRegistry& windows, const QString& registeredName) {
  if (!windows.Context || !MadeOnFirstUse(registeredName) || windows.Form(registeredName)) return false;
  return OpenView(*windows.Context, registeredName) != nullptr;
}

// Either key is enough, and a missing one reads as false, so a window without a saved section
// counts as not shown.
bool SectionShowsWindow(const IniFile& ini, const QString& section) {
  return ini.ReadBool(section, QStringLiteral("Visible"), false) ||
         ini.ReadBool(section, QStringLiteral("Docked"), false);
}

// The section may also be named without the leading T: TfrmLegend is looked for under TfrmLegend,
// then under frmLegend.
bool SettingsShowWindow(const IniFile& ini, const QString& registeredName) {
  return SectionShowsWindow(ini, registeredName) ||
         (registeredName.startsWith(u'T') && SectionShowsWindow(ini, registeredName.mid(1)));
}

// Takes the names in WindowCreationOrder first, then the other registered ones, and returns those
// whose maker ran. With atStart a first-use window is not made; its AtStart function, if it has
// one, runs instead. Without atStart it is made like the others.
QStringList CreateWindows(WindowContext& context, bool atStart) {
  QStringList made, left;
  const auto make = [&context, &made, &left, atStart](const QString& name) {
    const auto it = WindowFactories().find(name);
    // left is kept apart from made so that the second pass skips a postponed window, and does not
    // run its AtStart again, while the result still leaves it out.
    if (it == WindowFactories().end() || !it->second || made.contains(name) || left.contains(name)) return;
    if (const FirstUseWindow* firstUse = atStart ? FirstUseOf(name) : nullptr) {
      left << name;
      if (firstUse->AtStart) firstUse->AtStart(context);
      return;
    }
    // Which windows a maker registers is not known here, so the session is then set on everything
    // AllWindows lists, windows made earlier included.
    it->second(context);
    made << name;
    // What the maker made shows the context's session.
    for (ToolWindow* window : context.Windows.AllWindows())
      if (window) window->SetWindowSession(context.Session);
  };
  for (const QString& name : WindowCreationOrder()) make(name);
  // Copy the names first: a maker may register further makers.
  QStringList rest;
  for (const auto& [name, factory] : WindowFactories()) rest << name;
  for (const QString& name : rest) make(name);
  return made;
}

// The order matters to CreateWindows, which skips names without a maker. ProgramWindow reads the
// list too, so a name added here also disappears from OtherWindows.
const QStringList& WindowCreationOrder() {
  static const QStringList order = {QStringLiteral("TfrmAlert"),
                                    QStringLiteral("TPranelUpdater"),
                                    QStringLiteral("TfrmDockHost"),
                                    QStringLiteral("TF3"),
                                    QStringLiteral("TF4"),
                                    QStringLiteral("TF1"),
                                    QStringLiteral("TfrmReplayRemote"),
                                    QStringLiteral("TfrmLapChart"),
                                    QStringLiteral("TfrmLapChartGraph"),
                                    QStringLiteral("TfrmQuickPrint"),
                                    QStringLiteral("TfrmLineChart"),
                                    QStringLiteral("TfrmPitLaneMonitor"),
                                    QStringLiteral("TfrmCSVImporter"),
                                    QStringLiteral("TF2"),
                                    QStringLiteral("TfrmStartAudit"),
                                    QStringLiteral("TfrmWindowManager"),
                                    QStringLiteral("TfrmExcelInterface"),
                                    QStringLiteral("TfrmPitStopAnalysis"),
                                    QStringLiteral("TfrmStintReport"),
                                    QStringLiteral("TfrmDriveTimesReport"),
                                    QStringLiteral("TfrmRunningOrder"),
                                    QStringLiteral("TfrmTimeLineAudit"),
                                    QStringLiteral("TfrmDriverPerformance"),
                                    QStringLiteral("TfrmPitWindows"),
                                    QStringLiteral("TfrmFlagTimes"),
                                    QStringLiteral("TfrmLegend"),
                                    QStringLiteral("TfrmLinearMap"),
                                    QStringLiteral("TfrmPostPitCar"),
                                    QStringLiteral("TfrmSetup"),
                                    QStringLiteral("TfrmZID")};
  return order;
}

bool ProgramWindow(const QString& formName) {
  static const QStringList mainWindows = {
      QStringLiteral("TfrmCarTracker"),       QStringLiteral("TfrmGraph"),      QStringLiteral("TF7"),
      QStringLiteral("TfrmTimeCard"),         QStringLiteral("TfrmBestLapMap"), QStringLiteral("TfrmBestSplitsMap"),
      QStringLiteral("TfrmBestRollingLapMap")};
  return WindowCreationOrder().contains(formName) || mainWindows.contains(formName);
}

namespace {

// The registered names a view name may stand for: the form name itself, or "frmX" for "TfrmX".
QStringList RegisteredNames(const QString& name) { return {name, QStringLiteral("T") + name}; }

// The name as given wins over the one with a T: frmLegend is tried first, then TfrmLegend.
ToolWindow* FindWindow(const WindowRegistry& windows, const QString& name) {
  for (const QString& form : RegisteredNames(name))
    if (ToolWindow* window = windows.Form(form)) return window;
  return nullptr;
}

// The list a numbered kind's windows live in, as windows; put stores one at its number.
struct NumberedList {
  // The functions refer to the registry's vector itself, so a NumberedList must not outlive it. At
  // does not check its index; compare with Size first.
  std::function<ToolWindow*(size_t)> At;
  std::function<size_t()> Size;
  std::function<void(size_t, ToolWindow*)> Put;
};

template <typename Peer>
NumberedList PeerList(std::vector<Peer*>& list) {
  return {[&list](size_t i) { return dynamic_cast<ToolWindow*>(list[i]); }, [&list] { return list.size(); },
          [&list](size_t i, ToolWindow* window) {
            // Skipped numbers become null slots: storing at 3 in an empty list leaves 0 to 2 null,
            // so whoever walks the list must expect nulls.
            if (list.size() <= i) list.resize(i + 1, nullptr);
            list[i] = dynamic_cast<Peer*>(window);
          }};
}

NumberedList WindowList(std::vector<ToolWindow*>& list) {
  return {[&list](size_t i) { return list[i]; }, [&list] { return list.size(); },
          [&list](size_t i, ToolWindow* window) {
            if (list.size() <= i) list.resize(i + 1, nullptr);
            list[i] = window;
          }};
}

NumberedList ListOf(WindowRegistry& windows, const QString& kind) {
  if (kind == u"TimingWindow") return WindowList(windows.FindAll<TimingWindows>());
  if (kind == u"Clock") return WindowList(windows.FindAll<ClockWindows>());
  if (kind == u"TimeCard") return WindowList(windows.FindAll<TimeCards>());
  if (kind == u"Map") return PeerList(windows.FindAll<TrackMapPeer>());
  if (kind == u"Graph") return PeerList(windows.FindAll<GraphPeer>());
  // Takes whatever kind is left, which is Excel as long as OpenView checks NumberedWindowKinds
  // first. A kind added there needs a line of its own above, or its windows land in the
  // spreadsheet list.
  return PeerList(windows.FindAll<SpreadsheetPeer>());
}

// A numbered list grows by number; a damaged name must not make thousands of slots.
constexpr int32_t kMaxViewNumber = 255;

}  // namespace

// Tries in turn a registered window, a time card, a part after a slash, a numbered view and a
// maker by name. Time cards must come before parts, because their names hold a slash too. Null
// means that nothing fitted or the maker gave no window.
ToolWindow* OpenView(WindowContext& context, const QString& name) {
  WindowRegistry& windows = context.Windows;
  if (ToolWindow* window = FindWindow(windows, name)) return window;
  // A time card by its car list.
  if (name.startsWith(u"TimeCard/")) {
    // The prefix is 9 characters long, so "TimeCard/12,34" leaves "12,34". Cards are matched on
    // that text: "34,12" asks for a different card.
    const QString cars = name.mid(9).trimmed();
    if (cars.isEmpty()) return nullptr;
    std::vector<ToolWindow*>& cards = windows.FindAll<TimeCards>();
    for (ToolWindow* card : cards)
      if (auto* peer = dynamic_cast<TimeCardPeer*>(card); peer && peer->Cars().join(u',') == cars) return card;
    // A card from the service is not added to the list here; only the fallback below does that.
    if (auto* service = windows.Find<TimeCardService>()) {
      ToolWindow* card = service->OpenTimeCard(cars);
      if (card) card->SetWindowSession(context.Session);
      return card;
    }
    // The size before the push is the new card's index, so Tag and slot agree: with three cards
    // listed, the next gets 3.
    const auto number = static_cast<int32_t>(cards.size());
    ToolWindow* card = windows.CreateNumbered(QStringLiteral("TimeCard"), number, cars);
    if (card) {
      cards.push_back(card);
      card->setProperty("Tag", number);
    }
    return card;
  }
  // A part of a single window: "frmSetup/tabGeneral".
  if (const qsizetype slash = name.indexOf(u'/'); slash > 0) {
    // The part before the slash may be any view name, a numbered one included. The window may have
    // been made even when ShowPart then refuses and null is returned.
    ToolWindow* window = OpenView(context, name.left(slash));
    return window && window->ShowPart(name.mid(slash + 1)) ? window : nullptr;
  }
  static const QRegularExpression numbered(QStringLiteral("^([A-Za-z0-9]+)_(\\d+)$"));
  if (const QRegularExpressionMatch match = numbered.match(name); match.hasMatch()) {
    QString kind = match.captured(1);
    // F7_2 and TimingWindow_2 mean the same slot.
    if (kind == u"F7") kind = QStringLiteral("TimingWindow");
    bool ok = false;
    const int32_t number = match.captured(2).toInt(&ok);
    // toInt clears ok for digits too large for an int. Map_255 is accepted; Map_256 falls through
    // to the makers by name.
    if (NumberedWindowKinds().contains(kind) && ok && number <= kMaxViewNumber) {
      NumberedList list = ListOf(windows, kind);
      const auto index = static_cast<size_t>(number);
      // A null slot counts as not made yet, so its number can be filled later.
      if (index < list.Size() && list.At(index)) return list.At(index);
      ToolWindow* window = windows.CreateNumbered(kind, number);
      if (!window) return nullptr;
      // Stored only once the maker has delivered, so a failed one does not grow the list.
      list.Put(index, window);
      window->setProperty("Tag", number);
      if (window->objectName().isEmpty()) window->setObjectName(name);
      return window;
    }
  }
  // A single window not made yet: by form name, or "frmX" for "TfrmX".
  for (const QString& form : RegisteredNames(name)) {
    const auto it = WindowFactories().find(form);
    if (it == WindowFactories().end() || !it->second) continue;
    it->second(context);
    // The first name with a maker decides. If that maker registers nothing under it, the answer is
    // null and the other name is not tried.
    ToolWindow* window = windows.Form(form);
    if (window) window->SetWindowSession(context.Session);
    return window;
  }
  return nullptr;
}
