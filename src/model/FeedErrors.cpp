/*
 * Appends complaints to the session's text, trimming it at a line end; a single complaint longer
 * than the limit empties it.
 */
#include "model/FeedErrors.h"

#include "model/Session.h"

void NoteFeedError(Session& session, const QString& complaint) {
  QString& text = session.FeedErrorText;
  text += complaint;
  text += QLatin1String("\r\n");
  if (text.size() <= kMaxFeedErrorText) return;
  // Whole lines go from the front.
  const qsizetype cut = text.indexOf(u'\n', text.size() - kMaxFeedErrorText);
  text.remove(0, cut < 0 ? text.size() : cut + 1);
}
