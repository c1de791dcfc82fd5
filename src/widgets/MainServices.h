#pragma once

// What the main window serves the windows it makes, one small interface per concern. A window
// reaches them through its WindowContext (null where there is no main window, as in a window's own
// tests); it never reaches into the main window's class or finds its controls by name.

#include <QFont>
#include <QString>
#include <cstdint>

class QLabel;
class StringGrid;
struct DisplayOptions;

// The live feed and its files.
class FeedService {
 public:
  virtual ~FeedService() = default;
  // Saves the entry list (and sends it where the settings say) without asking for a file.
  virtual void SaveEntryList() = 0;
};

// The replay moment the views show.
class ReplayService {
 public:
  virtual ~ReplayService() = default;
  // Every view redraws the replay moment now (the remote's step), each given its turn to paint.
  virtual void RefreshReplayViews() = 0;
};

// A colour or a font of the main window's Options menu.
enum class MainChoice {
  TitleColor,
  TeamCarColor,
  HighlightColor,
  LappedCarColor,
  ShadeColor,
  SessionBestColor,
  PersonalBestColor,
  AnnouncementColor,
  BackgroundColor,
  FlashColor,
  ResultsFont,
  LiveSectionsFont,
  AnnouncementFont,
};

// The program settings file and the main window's options.
class SettingsService {
 public:
  virtual ~SettingsService() = default;
  // The settings file a window loads at its start: the data folder's, else the one beside the program.
  virtual QString ChosenSettingsFile() const = 0;
  // The options the main window's check items are (model/DisplayOptions.h): read and set by member.
  virtual DisplayOptions& MainOptions() = 0;
  // Asks for the colour or the font and applies it, as the Options menu's item does.
  virtual void Choose(MainChoice choice) = 0;
  // File > Save Settings.
  virtual void SaveProgramSettings() = 0;
};

// The main window's own controls that other windows place themselves by or take a look from.
class LayoutService {
 public:
  virtual ~LayoutService() = default;
  // The image the track map draws into inside the main window (a clock links its place to it).
  virtual QLabel* MainMapImage() const = 0;
  // The session results grid (the settings dialog's preview of its columns).
  virtual StringGrid* SessionResultsGrid() const = 0;
  // The font of a section: "Results", "LiveSections", else the announcements'.
  virtual QFont SectionFont(const QString& section) const = 0;
  // A colour of the main window the settings dialog shows: "FlashColor",
  // "AnnouncementHighlightColor" (Windows colour values); -1 for another name.
  virtual int32_t SectionColour(const QString& name) const {
    (void)name;
    return -1;
  }
};
