/*
 * Loads and stores the connection and relay settings in an INI file. Each load or save opens its
 * own IniFile on the given path, so nothing is shared between calls but the file itself. Loading
 * starts from a default-built struct and passes each field as the fallback for its own key.
 */
#include "feeds/InputSettings.h"

#include "platform/Errors.h"
#include "platform/IniFile.h"

#include <algorithm>

void ApplyNewServer(InputSettings& settings, const QString& addr, const QString& port) {
  if (addr == settings.PrimaryAddr && port == settings.PrimaryPort) return;
  // The old pair is copied down before it is overwritten: with primary A and secondary B, entering
  // C leaves C and A, and B is dropped.
  settings.SecondaryAddr = settings.PrimaryAddr;
  settings.SecondaryPort = settings.PrimaryPort;
  settings.PrimaryAddr = addr;
  settings.PrimaryPort = port;
}

InputSettings LoadInputSettings(const QString& iniPath) {
  InputSettings s;
  IniFile ini(iniPath);
  s.IdleTimeout = ini.ReadInteger(QStringLiteral("Application"), QStringLiteral("Idletimeout"), s.IdleTimeout);
  s.PrimaryAddr = ini.ReadString(QStringLiteral("Primary"), QStringLiteral("Addr"), s.PrimaryAddr);
  s.PrimaryPort = ini.ReadString(QStringLiteral("Primary"), QStringLiteral("Port"), s.PrimaryPort);
  s.LocalAddr = ini.ReadString(QStringLiteral("Primary"), QStringLiteral("LocalAddr"), s.LocalAddr);
  s.SecondaryAddr = ini.ReadString(QStringLiteral("Secondary"), QStringLiteral("Addr"), s.SecondaryAddr);
  s.SecondaryPort = ini.ReadString(QStringLiteral("Secondary"), QStringLiteral("Port"), s.SecondaryPort);
  // A zero or negative timeout would close every connection on the first quiet round.
  if (s.IdleTimeout < 1) s.IdleTimeout = 1;
  try {
    // A failed write is swallowed here, so the values already read are still returned.
    ini.UpdateFile();  // the settings file exists from here on
  } catch (const Exception&) {}
  return s;
}

// LocalAddr and the idle timeout are not written, so changes to them in settings are not stored by
// this call.
bool SaveConnectionSettings(const QString& iniPath, const InputSettings& settings) {
  IniFile ini(iniPath);
  ini.WriteString(QStringLiteral("Primary"), QStringLiteral("Addr"), settings.PrimaryAddr);
  ini.WriteString(QStringLiteral("Primary"), QStringLiteral("Port"), settings.PrimaryPort);
  ini.WriteString(QStringLiteral("Secondary"), QStringLiteral("Addr"), settings.SecondaryAddr);
  ini.WriteString(QStringLiteral("Secondary"), QStringLiteral("Port"), settings.SecondaryPort);
  try {
    ini.UpdateFile();
  } catch (const Exception&) {
    return false;
  }
  return true;
}

RelaySettings LoadRelaySettings(const QString& iniPath) {
  RelaySettings s;
  IniFile ini(iniPath);
  const QString section = QStringLiteral("RelayServer");
  s.Address = ini.ReadString(section, QStringLiteral("Address"), s.Address);
  s.Port = ini.ReadString(section, QStringLiteral("Port"), s.Port);
  // A stored 0 or -5 becomes 1, while 64 stays 64.
  s.MaxClients = std::max<int32_t>(1, ini.ReadInteger(section, QStringLiteral("MaxClients"), s.MaxClients));
  return s;
}
