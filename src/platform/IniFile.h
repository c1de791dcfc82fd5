#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// A Windows-style ini file held in memory: the program's settings and data files.
//
// - Section and key names match without regard to case; names and values are trimmed of
//   surrounding spaces and tabs, as Windows reads them. Keys may hold "/", spaces and "$";
//   a key never holds "=" (the first "=" of a line ends the key).
// - Sections and keys keep the order in which they first appear; new keys go after the last key of
//   their section, new sections at the end. A section header that repeats merges its lines into
//   the first one; of a repeated key the first counts.
// - Lines that are not "key=value" (comments, blank lines) are kept as they are, so an unchanged
//   file is written back byte for byte (apart from line ends and encoding, below).
// - Reading accepts UTF-8 with or without BOM, UTF-16 with BOM, and falls back to Windows-1252
//   when the bytes are not valid UTF-8. Writing is UTF-8 without BOM, CR LF line ends.
// - A missing file reads as empty; every read takes a default.
// - Writes change the memory copy; UpdateFile() replaces the file atomically (temporary + rename),
//   and only when the copy differs from what the file holds. The destructor saves pending changes
//   too, so code written for write-through ini files keeps its data; a failure there is logged,
//   not thrown.
// - Every lookup is a hash lookup and memory is proportional to the file: a file of many sections
//   or keys costs time and memory in proportion to its size, never more.
// - While a SharedIniFile of a name lives, every IniFile of that name works on one copy in memory
//   (read once, written when changed); the program's settings file is held so.
//
// One object is used by one thread at a time; objects sharing a copy may be on different threads.
// The largest settings file read; settings are a few KB.
inline constexpr qint64 kMaxIniFileBytes = qint64(4) << 20;

class IniDocument;

class IniFile {
 public:
  explicit IniFile(const QString& fileName);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const QString& FileName() const { return fileName_; }

  QString ReadString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
  // Decimal, optionally signed; "$1F" and "0x1F" hex also. Out of range or not a number: the default.
  int32_t ReadInteger(const QString& section, const QString& key, int32_t defaultValue = 0) const;
  int64_t ReadInt64(const QString& section, const QString& key, int64_t defaultValue = 0) const;
  // "0" is false, any other integer true; anything else gives the default.
  bool ReadBool(const QString& section, const QString& key, bool defaultValue = false) const;
  // "." is the decimal separator whatever the locale.
  double ReadFloat(const QString& section, const QString& key, double defaultValue = 0.0) const;

  // Throws EConvertError for an empty key, a key with "=" or a line break, or a section name with
  // "]" or a line break: such names could not be read back. Line breaks in values become spaces.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int64_t value);
  void WriteBool(const QString& section, const QString& key, bool value);     // "1" / "0"
  void WriteFloat(const QString& section, const QString& key, double value);  // shortest exact, "."

  QStringList Sections() const;
  QStringList Keys(const QString& section) const;
  QStringList ReadSections() const { return Sections(); }
  QStringList ReadSection(const QString& section) const { return Keys(section); }
  // "key=value" for every key of the section, in file order.
  QStringList ReadSectionValues(const QString& section) const;
  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  void EraseSection(const QString& section);
  // Drops every key of the section; the section and its other lines keep their place.
  void ClearSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);

  // Writes the file now (UTF-8, CR LF) unless it holds the copy already, creating its folder when
  // missing. Throws EInOutError when the file cannot be written, or when it existed but could not
  // be read (so it is never replaced by a partial copy).
  void UpdateFile();
  bool Modified() const;
  // Forgets unsaved changes and reads the file again.
  void Reload();

  // Why the file was not read (past kMaxIniFileBytes, or unreadable); empty when it was read or
  // did not exist. Such a file reads as empty and is never written over.
  QString LoadError() const;

 private:
  QString fileName_;
  std::shared_ptr<IniDocument> doc_;
};

// Holds one copy of a file for every IniFile of its name while it lives: the file is read once, and
// written by the IniFile that changed it. The copy is read again when the file was changed by
// someone else and the copy holds no unsaved change. Pending changes are written when it ends.
class SharedIniFile {
 public:
  explicit SharedIniFile(const QString& fileName);
  ~SharedIniFile();
  SharedIniFile(const SharedIniFile&) = delete;
  SharedIniFile& operator=(const SharedIniFile&) = delete;
  const QString& FileName() const { return fileName_; }

 private:
  QString fileName_;
  std::shared_ptr<IniDocument> doc_;
};
