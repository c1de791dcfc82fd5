// The announcement list, the banner and the comment line of the raw log.

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPalette>

#include "feeds/LiveFeed.h"
#include "model/ModelSettings.h"
#include "shell/MainCaption.h"
#include "feeds/SessionEvents.h"
#include "shell/TfrmMain.h"
#include "utils/Colours.h"

// Newest entries go on top, and the list is scrolled there so that a reader who had scrolled down
// sees the new one. The time is stamped even if the text repeats an earlier row.
void TfrmMain::AddAnnouncement(QListWidget* box, const QString& text) {
  if (!box) return;
  LastAnnouncementTime = Now();
  box->insertItem(0, text);
  box->scrollToTop();
  QPalette palette = box->palette();
  const QColor color(RedOf(AnnouncementColor), GreenOf(AnnouncementColor), BlueOf(AnnouncementColor));
  palette.setColor(QPalette::Base, color);
  palette.setColor(QPalette::Text, Qt::black);
  box->setPalette(palette);
}

// An empty message takes the banner away on the map too, but leaves the list as the history.
// Otherwise the text is stamped with its time and spread to banner, map and list.
void TfrmMain::ShowAnnouncement(const QString& message, double timestamp) {
  if (message.isEmpty()) {
    txtAnnouncements->clear();
    if (TrackMapPeer* trackMap = Windows.Find<TrackMapPeer>()) trackMap->SetAnnouncement(QString());
    txtAnnouncements->hide();
    return;
  }
  const QString text = AnnouncementText(message, timestamp, session_.LiveSessionInfo.TimeOfDayOffset);
  // Feeds may repeat a message; a text the banner already contains adds no second row to the list,
  // and the banner is just shown again.
  if (!txtAnnouncements->text().contains(text)) {
    txtAnnouncements->setText(text);
    if (TrackMapPeer* trackMap = Windows.Find<TrackMapPeer>(); trackMap && !text.contains(trackMap->Announcement()))
      trackMap->SetAnnouncement(text);
    AddAnnouncement(lstAnnouncements, text);
  }
  txtAnnouncements->show();
}

void TfrmMain::mnuClearAnnouncementsClick() { lstAnnouncements->clear(); }

void TfrmMain::SaveAnnouncements() {
  FileChoice choice;
  choice.mode = FileChoice::Mode::Save;
  choice.title = QStringLiteral("Save Announcements");
  choice.filter = QStringLiteral("Text Files|*.txt|All Files|*.*");
  choice.proposedName = CurrentSettings().LogPath;
  const QString file = ui_.ChooseFile(choice);
  // An empty name means the choice was cancelled.
  if (file.isEmpty()) return;
  QFile out(file);
  // An existing file is replaced, and text mode turns each line feed into the platform's line
  // ending.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    ui_.ShowMessage(QStringLiteral("Cannot write ") + file + QStringLiteral(": ") + out.errorString());
    return;
  }
  // Rows are written as listed, so the newest announcement is the first line of the file.
  for (int i = 0; i < lstAnnouncements->count(); ++i) out.write((lstAnnouncements->item(i)->text() + u'\n').toUtf8());
}

void TfrmMain::mnuInsertMessageClick() {
  QString text;
  // A cancelled box still writes the line, with no text.
  if (!ui_.InputBox(QStringLiteral("Add Comment"), QStringLiteral("Insert Message in Logfile"), text)) text.clear();
  // Without a feed there is no log to write into, and the entered text is dropped.
  if (Feed()) Feed()->Input().WriteLogMarker(CommentMarker(text, Now()));
}
