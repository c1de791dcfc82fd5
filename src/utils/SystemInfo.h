#pragma once

#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QUuid>

// Name of the computer and of the logged-on user, at most 256 characters; empty on failure.
QString GetMachineName();
QString GetLoginUserName();

// Dotted IPv4 addresses of every network adapter that is up, adapter by adapter in the system's
// order; loopback is left out, as the adapter table of the old program did. Empty on failure.
QStringList GetIPAddressList();
// The same from a list as getifaddrs gives it.
struct ifaddrs;
QStringList IPv4AddressesOf(const ifaddrs* list);

// Last-write time in local time, rounded down to 2 seconds as a file-system date; the current date
// and time when no file of that name exists or the name is a folder.
QDateTime GetFileDate(const QString& FileName);

// True while the file is open for reading or writing. The feed input thread asks it of its own
// raw log file.
bool IsTextFileOpen(const QIODevice& File);

// Known folders by their shell folder id. The downloads and internet cache folders are answered
// (the user's download and cache locations); any other id gives an empty text.
inline const QUuid kFolderIdDownloads{QStringLiteral("{374DE290-123F-4565-9164-39C4925E467B}")};
inline const QUuid kFolderIdInternetCache{QStringLiteral("{352481E8-33BE-4251-BA85-6007CAEDCF9D}")};
QString GetKnownFolderPath(const QUuid& FolderID);

// The track map's distance diagnostics are never written.
inline bool DebugLogEnabled() { return false; }
