// The main window's values of the settings file: what a save writes, what a read sets.

#include <QAction>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <algorithm>

#include "model/GridSettings.h"
#include "model/Session.h"
#include "shell/MainSettingsStore.h"
#include "shell/SettingsKeys.h"
#include "shell/TfrmMain.h"
#include "widgets/StringGrid.h"

// Copies the main window's widget state and members into one plain MainSettingsValues, and puts
// such a set back. Fonts cross as a family name, a point size and a bit mask, so the packing
// lambda here and the unpacking one in ApplySettingsValues must agree on the bits.
MainSettingsValues TfrmMain::CollectSettingsValues() const {
  MainSettingsValues v;
  v.Version = ProgramVersion;
  // Minimized is tested first, so a window that is both minimized and maximized is stored as 1.
  v.WindowState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  v.TopHeight = topHeight_;
  v.ResultsWidth = resultsWidth_;
  v.MapWidth = mapWidth_;
  v.MainPageTabIndex = pgMain ? pgMain->currentIndex() : 0;
  v.PlaybackSpeed = replay_->PlaybackSpeed;
  v.AnnouncementColor = AnnouncementColor;
  v.ApplicationColor = applicationColor_;
  v.FlashColor = settings_->FlashColor;
  v.RowSpace = settings_->RowSpace;
  const auto font = [](const QFont& f, QString& name, int32_t& size, int32_t& style) {
    name = f.family();
    size = f.pointSize();
    // Bold with underline, for example, gives 1 | 4 = 5.
    style = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
  };
  font(sgdSessionResults->Font(), v.ResultsFontName, v.ResultsFontSize, v.ResultsFontStyle);
  font(sgdLiveSections->Font(), v.LiveFontName, v.LiveFontSize, v.LiveFontStyle);
  font(lstAnnouncements->font(), v.AnnouncementFontName, v.AnnouncementFontSize, v.AnnouncementFontStyle);
  v.AnnouncementHeight = lstAnnouncements->minimumHeight();
  v.RelayAddress = RelayAddress;
  v.RelayPort = RelayPort;
  v.ClientAddr = ClientAddr;
  v.ClientPort = ClientPort;
  return v;
}

// Colours, row space and panel sizes are set for every reader; the bits in reader unlock the rest,
// and one call may carry both.
void TfrmMain::ApplySettingsValues(const MainSettingsValues& v, unsigned reader) {
  AnnouncementColor = v.AnnouncementColor;
  settings_->FlashColor = v.FlashColor;
  settings_->RowSpace = v.RowSpace;
  topHeight_ = v.TopHeight;
  mapWidth_ = v.MapWidth;
  if (splResults && splResults->count() == 2 && splResults->indexOf(pnlTrackMap) >= 0) {
    // Leaves the other pane at least 1 pixel: width 300 with a map of 400 gives total 401, so 1
    // and 400.
    const int total = std::max(splResults->width(), mapWidth_ + 1);
    // Both entries start as the remainder and the map's own is then overwritten, so the map may
    // sit on either side.
    QList<int> sizes = {total - mapWidth_, total - mapWidth_};
    sizes[splResults->indexOf(pnlTrackMap)] = mapWidth_;
    splResults->setSizes(sizes);
  }
  // A saved index past the last page falls back to the first.
  if (pgMain && (reader & kReadInit))
    pgMain->setCurrentIndex(v.MainPageTabIndex < pgMain->count() ? v.MainPageTabIndex : 0);
  if (reader & kReadInit) {
    if (v.ApplicationColor != applicationColor_) SetApplicationColor(v.ApplicationColor);
    replay_->PlaybackSpeed = v.PlaybackSpeed;
    RelayAddress = v.RelayAddress;
    RelayPort = v.RelayPort;
    ClientAddr = v.ClientAddr;
    ClientPort = v.ClientPort;
  }
  if (reader & kReadMainOnly) {
    // Starts from the widget's current font: an empty name or a size of 0 or less keeps what it
    // has, while the four style flags are always replaced, so style 0 clears them.
    const auto font = [](QFont f, const QString& name, int32_t size, int32_t style) {
      if (!name.isEmpty()) f.setFamily(name);
      if (size > 0) f.setPointSize(size);
      f.setBold(style & 1);
      f.setItalic(style & 2);
      f.setUnderline(style & 4);
      f.setStrikeOut(style & 8);
      return f;
    };
    const QFont results = font(sgdSessionResults->Font(), v.ResultsFontName, v.ResultsFontSize, v.ResultsFontStyle);
    sgdSessionResults->SetFont(results);
    sgdSessionStatus->SetFont(results);
    SizeSessionStatus();
    const QFont live = font(sgdLiveSections->Font(), v.LiveFontName, v.LiveFontSize, v.LiveFontStyle);
    sgdLiveSections->SetFont(live);
    sgdFastestSplits->SetFont(live);
    // The rows follow the fonts just read.
    if (Grids.SizeResultColumns) Grids.SizeResultColumns();
    if (Grids.SizeLiveSectionColumns) Grids.SizeLiveSectionColumns();
  }
}
