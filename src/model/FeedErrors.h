#pragma once

// The complaints about the feed a session keeps until the drain's follow-up looks at them
// (Session::FeedErrorText): one a line, each ending CR LF.

#include <QString>

struct Session;

// Past this many characters the oldest complaints go: a feed that keeps sending the same fault
// must not grow the text without end when nothing looks at it.
inline constexpr qsizetype kMaxFeedErrorText = 64 * 1024;

// Adds one complaint as a line of its own (a line end inside it is kept as it is).
void NoteFeedError(Session& session, const QString& complaint);
