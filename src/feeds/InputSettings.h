#pragma once

#include <QString>
#include <cstdint>

// The connection to the timing-and-scoring server as the program settings keep it:
// [Primary] "Addr", "Port", "LocalAddr"; [Secondary] "Addr", "Port"; [Application] "Idletimeout".
struct InputSettings {
  QString PrimaryAddr = QStringLiteral("127.0.0.1");
  QString PrimaryPort = QStringLiteral("10030");
  QString SecondaryAddr;
  QString SecondaryPort;
  QString LocalAddr = QStringLiteral("0.0.0.0");
  int32_t IdleTimeout = 10;  // seconds (supervising rounds) without a line before the feed is closed
};

// A server entered by the user: when it differs from the primary pair, the primary pair moves to
// the secondary pair and the new one becomes primary.
void ApplyNewServer(InputSettings& settings, const QString& addr, const QString& port);

// Reads the settings from the program settings file; missing keys keep their defaults.
InputSettings LoadInputSettings(const QString& iniPath);

// Writes [Primary] "Addr", "Port" and [Secondary] "Addr", "Port" to the program settings file;
// false when the file could not be written.
bool SaveConnectionSettings(const QString& iniPath, const InputSettings& settings);

// The relay server as the program settings keep it: [RelayServer] "Address", "Port", "MaxClients".
struct RelaySettings {
  QString Address = QStringLiteral("0.0.0.0");
  QString Port = QStringLiteral("9000");
  int32_t MaxClients = 64;  // stations beyond this are refused
};

// Reads the relay settings; missing keys keep their defaults, a limit below 1 is read as 1.
RelaySettings LoadRelaySettings(const QString& iniPath);
