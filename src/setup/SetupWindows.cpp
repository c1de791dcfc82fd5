#include "setup/SetupWindows.h"
#include "widgets/FirstUseWindows.h"

#include <QAction>
#include <QListWidget>
#include <QSignalBlocker>

#include "feeds/InputThread.h"
#include "model/ModelNotifier.h"
#include "setup/DatabasePage.h"
#include "setup/GeneralPage.h"
#include "setup/GpsMapPage.h"
#include "setup/GraphingPage.h"
#include "setup/ReportTabs.h"
#include "setup/LiveSectionsPage.h"
#include "setup/ResultsPage.h"
#include "setup/TrackEditorPage.h"
#include "setup/TrackMapPage.h"
#include "setup/TPranelUpdater.h"
#include "setup/TfrmSetup.h"
#include "setup/TfrmZID.h"
#include "widgets/MainServices.h"
#include "widgets/SetupPorts.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"

std::map<QString, SetupPageMaker>& OwnSetupPages() {
  static std::map<QString, SetupPageMaker> pages = [] {
    std::map<QString, SetupPageMaker> made;
    made[QStringLiteral("tabGeneral")] = [](SetupFrame& frame, QWidget* parent) -> SetupPage* {
      return new GeneralPage(frame, parent);
    };
    made[QStringLiteral("tabResults")] = [](SetupFrame& frame, QWidget* parent) -> SetupPage* {
      return new ResultsPage(frame, parent);
    };
    made[QStringLiteral("tabLiveSections")] = [](SetupFrame& frame, QWidget* parent) -> SetupPage* {
      return new LiveSectionsPage(frame, parent);
    };
    // The ports are read at each use: the registering code sets them after the frame is made.
    const auto map = [](SetupFrame& frame) {
      return [&frame]() -> SetupMapPort* {
        auto& setup = static_cast<TfrmSetup&>(frame);
        return setup.MapPort ? setup.MapPort() : nullptr;
      };
    };
    made[QStringLiteral("tabTrackmap")] = [map](SetupFrame& frame, QWidget* parent) -> SetupPage* {
      return new TrackMapPage(frame, map(frame), parent);
    };
    // The report windows' options, asked of the registry at each use; a window not made gives none.
    made[QStringLiteral("tabReports")] = [](SetupFrame& frame, QWidget* parent) -> SetupPage* {
      WindowContext* context = frame.Context();
      ReportPortLookup ports = [context](const ReportWindowRef& window) -> ReportOptionsPort* {
        if (!context || !window.Of) return nullptr;
        // A report left to its first use is made for its options, as the start once made it.
        MakeFirstUseByName(context->Windows, QString::fromLatin1(window.Name));
        return window.Of(context->Windows);
      };
      TimeCardPorts cards = [context]() {
        std::vector<ReportOptionsPort*> result;
        if (context)
          for (ToolWindow* card : context->Windows.FindAll<TimeCards>())
            if (auto* port = dynamic_cast<ReportOptionsPort*>(card)) result.push_back(port);
        return result;
      };
      return new ReportsPage(frame, ports, cards, parent);
    };
    made[QStringLiteral("tabDatabase")] = [](SetupFrame& frame, QWidget* parent) -> SetupPage* {
      return new DatabasePage(frame, parent);
    };
    made[QStringLiteral("tabTrackEditor")] = [map](SetupFrame& frame, QWidget* parent) -> SetupPage* {
      return new TrackEditorPage(frame, map(frame), parent);
    };
    made[QStringLiteral("tabGPSMap")] = [map](SetupFrame& frame, QWidget* parent) -> SetupPage* {
      return new GpsMapPage(frame, map(frame), parent);
    };
    made[QStringLiteral("tabGraphing")] = [](SetupFrame& frame, QWidget* parent) -> SetupPage* {
      return new GraphingPage(
          frame,
          [&frame]() -> SetupGraphPort* {
            auto& setup = static_cast<TfrmSetup&>(frame);
            return setup.GraphPort ? setup.GraphPort() : nullptr;
          },
          parent);
    };
    return made;
  }();
  return pages;
}

namespace {

// The main window as the dialog reaches it without knowing the shell: its menu items by object name
// (whose handlers the main window connected), its grids and lists by object name.
class MainWindowItems : public SetupMainWindow {
 public:
  explicit MainWindowItems(WindowContext& context) : context_(context) {}

  QAction* Item(const QString& name) const override { return context_.Item(name); }
  DisplayOptions* Options() const override { return context_.Settings ? &context_.Settings->MainOptions() : nullptr; }

  void OptionChanged(QAction* item) override {
    // The option handler runs from the item's triggered signal; with no originating item the Tow
    // Filter item (left as it is) stands in, as Apply does.
    if (!item) item = Item(QStringLiteral("mnuTowFilter"));
    if (!item) return;
    if (item->isCheckable()) {
      const bool wanted = item->isChecked();
      {
        const QSignalBlocker blocker(item);
        item->setChecked(!wanted);
      }
      item->trigger();  // toggles back to `wanted` and runs the handler
      return;
    }
    item->trigger();
  }

  void Command(const QString& name) override {
    static const std::map<QString, MainChoice> choices = {
        {QStringLiteral("SetTeamCarColor"), MainChoice::TeamCarColor},
        {QStringLiteral("setHighlightColor"), MainChoice::HighlightColor},
        {QStringLiteral("SetLappedCarColor"), MainChoice::LappedCarColor},
        {QStringLiteral("setShadeColor"), MainChoice::ShadeColor},
        {QStringLiteral("SetSessionBestColor"), MainChoice::SessionBestColor},
        {QStringLiteral("SetPersonalBestColor"), MainChoice::PersonalBestColor},
        {QStringLiteral("SetAnnouncementHightlightColor"), MainChoice::AnnouncementColor},
        {QStringLiteral("SetAnnouncementFont"), MainChoice::AnnouncementFont},
        {QStringLiteral("SetBackgroundColor"), MainChoice::BackgroundColor},
        {QStringLiteral("SetFlashColor"), MainChoice::FlashColor},
        {QStringLiteral("setTitleColor"), MainChoice::TitleColor},
        {QStringLiteral("setFont"), MainChoice::ResultsFont},
        {QStringLiteral("SetLiveSectionsFont"), MainChoice::LiveSectionsFont},
    };
    if (const auto it = choices.find(name); it != choices.end()) {
      if (context_.Settings) context_.Settings->Choose(it->second);
      return;
    }
    if (name == u"saveProgramSettings") {
      if (context_.Settings) context_.Settings->SaveProgramSettings();
      return;
    }
    if (name == u"mnuOverRideAverageLaptimeClick") {
      if (context_.RefreshAverageLapOverride) context_.RefreshAverageLapOverride();
      return;
    }
    // The option handler re-derives the team car, re-lays the splits panel and refreshes the views.
    if (name == u"setTeamCar" || name == u"UpdateFastestSplitsMenus" || name == u"pnlSplitsResize")
      OptionChanged(nullptr);
  }

  StringGrid* ResultsGrid() const override { return context_.Layout ? context_.Layout->SessionResultsGrid() : nullptr; }

  TColor Colour(const QString& name) const override {
    if (!context_.MainWindow) return clBtnFace;
    if (name == u"Color") return FromQColor(context_.MainWindow->palette().color(QPalette::Window));
    const int32_t colour = context_.Layout ? context_.Layout->SectionColour(name) : -1;
    return colour >= 0 ? static_cast<TColor>(colour) : clBtnFace;
  }

  QFont Font(const QString& name) const override {
    return context_.Layout ? context_.Layout->SectionFont(name) : QFont();
  }

  TInputThread* Input() const override { return context_.FeedInput ? context_.FeedInput() : nullptr; }

  void InjectCommand(const QString& line) override {
    if (context_.InjectCommand) context_.InjectCommand(line);
  }

 private:
  static TColor FromQColor(const QColor& colour) {
    return static_cast<TColor>(colour.red()) | static_cast<TColor>(colour.green()) << 8 |
           static_cast<TColor>(colour.blue()) << 16;
  }
  WindowContext& context_;
};

}  // namespace

void RegisterSetupWindows() {
  // The ZID client and the updater (also the About box).
  WindowFactories()[QStringLiteral("TfrmZID")] = MakeZidWindow;
  WindowFactories()[QStringLiteral("TPranelUpdater")] = MakeUpdaterWindow;
  // The settings dialog is made when it is first asked for.
  MadeOnFirstUse<SetupPeer>(QStringLiteral("TfrmSetup"));
  WindowFactories()[QStringLiteral("TfrmSetup")] = [](WindowContext& context) {
    auto* window = new TfrmSetup(context, std::make_unique<MainWindowItems>(context), context.MainWindow);
    context.Windows.Register(window->FormName(), window);
    context.Windows.Provide<SetupPeer>(window);
    window->MapPort = [&context]() -> SetupMapPort* {
      return dynamic_cast<SetupMapPort*>(context.Windows.Find<TrackMapPeer>());
    };
    window->GraphPort = [&context]() -> SetupGraphPort* {
      // The graph windows are numbered ones: the first that exists is the main one.
      for (GraphPeer* graph : context.Windows.FindAll<GraphPeer>())
        if (auto* port = dynamic_cast<SetupGraphPort*>(graph)) return port;
      return nullptr;
    };
    window->LoadSettings(context.SettingsFile);
    window->FormCreate();
    QObject::connect(&context.Notifier, &ModelNotifier::SettingsApplied, window, [window] {
      window->FormCreate();
      if (window->isVisible()) window->RefreshSettings();
    });
    // A new track definition: the track editor on screen shows it once the change is whole.
    QObject::connect(
        &context.Notifier, &ModelNotifier::TrackDefinitionChanged, window,
        [window] {
          if (window->Visible() && window->TrackEditorShown()) window->RefreshTrackEditor();
        },
        Qt::QueuedConnection);
  };
}
