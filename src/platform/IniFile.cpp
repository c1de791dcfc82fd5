/*
 * Keeps ini files in memory as sections and lines, answers reads from hash indexes and writes the
 * text back with comments and untouched lines as they were. IniDocument holds the content; IniFile
 * is the front that locks it, converts numbers and saves unsaved changes when it is destroyed.
 * While a SharedIniFile holds a file, each new IniFile on the same name joins that one document;
 * otherwise it loads a copy of its own. Load records the file's size and times, which later tell
 * whether someone else changed it. A file that could not be read is never written over.
 */
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSaveFile>
#include <QtDebug>
#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/TextEncoding.h"

namespace {

// Windows trims spaces and tabs around names and values, nothing else.
QStringView TrimmedView(QStringView text) {
  // The result points into the caller's text and must not outlive it. For a text of blanks only,
  // begin reaches end and the view is empty.
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
  while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  return text.sliced(begin, end - begin);
}

// Makes a copy of its own, for names and values that are kept after the text they came from is
// gone.
QString TrimBlanks(QStringView text) { return TrimmedView(text).toString(); }

// Section and key names are looked up in this form, so "Main" and "MAIN" are the same name. The
// spelling first seen is the one kept for writing.
QString Fold(QStringView name) { return name.toString().toCaseFolded(); }

// What tells a file changed by someone else: its size and times, read without opening it.
struct FileStamp {
  bool exists = false;
  qint64 size = 0;
  QDateTime modified;
  // Can reveal a rewrite that kept the size and set the modification time back, where the file
  // system records such a time.
  QDateTime changed;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const QString& fileName) {
  const QFileInfo info(fileName);
  FileStamp stamp;
  stamp.exists = info.exists();
  // A missing file gives the default stamp, so two looks at a missing file compare equal and its
  // appearance counts as a change.
  if (!stamp.exists) return stamp;
  stamp.size = info.size();
  stamp.modified = info.lastModified();
  stamp.changed = info.metadataChangeTime();
  return stamp;
}

// The sign is kept apart from the digits because the range depends on the target type, which
// ToSigned checks later.
struct ParsedInteger {
  uint64_t magnitude = 0;
  bool negative = false;
  bool hex = false;
};

// Accepts what the ini readers of the old program accepted: optional sign, decimal digits, or
// "$"/"0x" followed by hex digits. No blanks inside, no trailing characters.
std::optional<ParsedInteger> ParseInteger(QStringView text) {
  ParsedInteger result;
  qsizetype i = 0;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    result.negative = text[i] == u'-';
    ++i;
  }
  if (i < text.size() && text[i] == u'$') {
    result.hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    result.hex = true;
    i += 2;
  }
  // A sign or a hex prefix without digits is refused, and so is an empty text.
  if (i >= text.size()) return std::nullopt;
  const uint64_t base = result.hex ? 16 : 10;
  for (; i < text.size(); ++i) {
    const int value = HexDigitValue(text[i].unicode());
    // The one digit table serves both bases: "A" has the value 10, which is allowed in hex but
    // refused in decimal.
    if (value < 0 || value >= static_cast<int>(base)) return std::nullopt;
    const auto digit = static_cast<uint64_t>(value);
    // Tests for overflow before multiplying. In decimal, 1844674407370955161 may still take the
    // digit 5, which gives the largest 64-bit value, but the digit 6 is refused.
    if (result.magnitude > (std::numeric_limits<uint64_t>::max() - digit) / base) return std::nullopt;
    result.magnitude = result.magnitude * base + digit;
  }
  return result;
}

// Hex may fill all bits of the target (so "$FFFFFFFF" is -1 for 32 bits); decimal must fit signed.
template <typename T>
std::optional<T> ToSigned(const ParsedInteger& p) {
  using U = std::make_unsigned_t<T>;
  if (p.hex) {
    if (p.magnitude > std::numeric_limits<U>::max()) return std::nullopt;
    const U bits = static_cast<U>(p.magnitude);
    // The negation is done unsigned, where it wraps: "-$1" becomes 0xFFFFFFFF in 32 bits, which is
    // -1.
    return static_cast<T>(p.negative ? static_cast<U>(U(0) - bits) : bits);
  }
  // The negative range reaches one further: for 32 bits 2147483648 is refused, while -2147483648
  // is accepted.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + (p.negative ? 1 : 0);
  if (p.magnitude > limit) return std::nullopt;
  if (!p.negative) return static_cast<T>(p.magnitude);
  // Taking 1 off first keeps the magnitude of the lowest value within int64_t: for 2147483648 it
  // computes -2147483647 - 1. For "-0" the subtraction wraps to -1 as signed, and -(-1) - 1 gives
  // 0 again.
  return static_cast<T>(-static_cast<int64_t>(p.magnitude - 1) - 1);
}

// A "]" would end the name early when the file is read again, and a line break would split the
// header in two.
void CheckSectionName(const QString& section) {
  if (section.contains(u']') || section.contains(u'\n') || section.contains(u'\r'))
    throw EConvertError(QStringLiteral("Invalid ini section name \"%1\"").arg(section));
}

// A "=" would move part of the key into the value on the next read, and a leading "[" or ";" would
// turn the line into a header or a comment. Callers pass the key already trimmed.
void CheckKeyName(const QString& key) {
  if (key.isEmpty() || key.contains(u'=') || key.contains(u'\n') || key.contains(u'\r') || key.startsWith(u'[') ||
      key.startsWith(u';'))
    throw EConvertError(QStringLiteral("Invalid ini key \"%1\"").arg(key));
}

}  // namespace

class IniDocument {
 public:
  explicit IniDocument(QString fileName) : fileName_(std::move(fileName)) { Load(); }

  // Callers lock this around the other methods, which take no lock themselves. SavePending is the
  // exception: it locks on its own, so calling it with the mutex held would deadlock.
  std::mutex Mutex;
  int Holders = 0;  // SharedIniFile objects that keep it in the list of shared copies

  void Load();
  // A copy without unsaved changes follows the file when someone else changed it.
  void FollowFile() {
    // Unsaved changes win over the file here, because Load would throw them away.
    if (!modified_ && StampOf(fileName_) != stamp_) Load();
  }

  // The default stands in for a missing section or key only; a key with nothing after "=" gives an
  // empty string.
  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    const qsizetype s = FindSection(section);
    if (s < 0) return defaultValue;
    const auto found = keyIndex_.constFind(KeyId{s, Fold(TrimmedView(key))});
    return found == keyIndex_.cend() ? defaultValue : sections_[s].lines[*found].value;
  }
  void WriteString(const QString& section, const QString& key, const QString& value);
  QStringList Sections() const;
  QStringList Keys(const QString& section, bool withValues) const;
  bool SectionExists(const QString& section) const { return FindSection(section) >= 0; }
  bool ValueExists(const QString& section, const QString& key) const {
    const qsizetype s = FindSection(section);
    return s >= 0 && keyIndex_.contains(KeyId{s, Fold(TrimmedView(key))});
  }
  void EraseSection(const QString& section);
  void ClearSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);
  void UpdateFile();
  // Writes unsaved changes, as an object that goes out of scope does: a failure is logged, not thrown.
  void SavePending() {
    const std::lock_guard lock(Mutex);
    // A document that was only read is not written, even when its line ends or encoding differ
    // from what Serialize gives.
    if (!modified_) return;
    try {
      UpdateFile();
    } catch (const Exception& e) {
      qWarning().noquote() << "IniFile: changes not saved:" << e.Message();
    }
  }
  bool Modified() const { return modified_; }
  const QString& LoadError() const { return loadError_; }

 private:
  struct Line {
    QString raw;  // text as read; empty after a change, then written as key=value
    QString key;  // empty for a line that holds no key
    QString value;
  };
  struct Section {
    QString name;
    QString header;  // "[name]" as read; empty for the lines before the first header and when plain
    QList<Line> lines;
    bool erased = false;  // gone from the file; kept so the key index needs no renumbering
  };
  // One index for the keys of every section: a small section costs no table of its own.
  struct KeyId {
    qsizetype section;
    QString key;  // case-folded
    bool operator==(const KeyId&) const = default;
    friend size_t qHash(const KeyId& id, size_t seed = 0) { return qHashMulti(seed, id.section, id.key); }
  };

  // Never gives 0: the lines before the first header are not in sectionIndex_, so no lookup
  // reaches them. Callers test for a negative result.
  qsizetype FindSection(const QString& name) const {
    const auto found = sectionIndex_.constFind(Fold(TrimmedView(name)));
    return found == sectionIndex_.cend() ? -1 : *found;
  }
  qsizetype SectionForWrite(const QString& name);
  void DropKeys(qsizetype section);
  QByteArray Serialize() const;

  QString fileName_;
  QList<Section> sections_;                 // sections_[0] holds the lines before the first header
  QHash<QString, qsizetype> sectionIndex_;  // case-folded name -> index in sections_
  QHash<KeyId, qsizetype> keyIndex_;        // section and case-folded key -> index in its lines
  // Set by each change to the content, cleared by Load and by a successful UpdateFile.
  bool modified_ = false;
  // The file exists but was too large or failed to read, so the sections here are empty and
  // UpdateFile refuses to save them.
  bool unreadable_ = false;
  bool differsFromFile_ = false;  // the file's bytes are not what Serialize gives (encoding, line ends)
  // The file as it was at the last load or save; FollowFile and UpdateFile compare it with the
  // file as it is now.
  FileStamp stamp_;
  QString loadError_;
};

// Starts from nothing, so unsaved changes are lost. Every return leaves a usable document, at
// least with the section for the lines before the first header, which the other methods count on.
void IniDocument::Load() {
  sections_.clear();
  sectionIndex_.clear();
  keyIndex_.clear();
  modified_ = false;
  unreadable_ = false;
  differsFromFile_ = false;
  sections_.append(Section{});

  loadError_.clear();
  // Taken before reading: if the file changes while it is read, the stamp is already out of date
  // and the next FollowFile loads again.
  stamp_ = StampOf(fileName_);
  QFile file(fileName_);
  // A missing file is no error: the document is empty and UpdateFile may create it.
  if (!stamp_.exists) return;
  if (stamp_.size > kMaxIniFileBytes) {
    // Settings are a few KB: a file past the bound is no settings file of ours, and reading it took
    // gigabytes and written back whole. It is left as it is (never written over) and the defaults hold.
    unreadable_ = true;
    loadError_ = QStringLiteral("Settings file %1 is larger than %2 MB: not read, the defaults are used")
                     .arg(QDir::toNativeSeparators(fileName_))
                     .arg(kMaxIniFileBytes >> 20);
    qWarning().noquote() << "IniFile:" << loadError_;
    return;
  }
  const bool opened = OpenFile(file, QIODevice::ReadOnly);
  // Read as the file goes, up to one byte past the bound: a buffer of the bound's size for a few KB
  // of settings cost every reader megabytes (and every window opens several settings files).
  QByteArray bytes;
  while (opened && bytes.size() <= kMaxIniFileBytes) {
    const QByteArray chunk = file.read(std::min<qint64>(qint64(64) << 10, kMaxIniFileBytes + 1 - bytes.size()));
    if (chunk.isEmpty()) break;
    bytes += chunk;
  }
  if (!opened || file.error() != QFileDevice::NoError || bytes.size() > kMaxIniFileBytes) {
    // A file not read whole must never be written back over (UpdateFile refuses).
    unreadable_ = true;
    loadError_ = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(fileName_), file.errorString());
    qWarning().noquote() << "IniFile: cannot read" << fileName_ << file.errorString();
    return;
  }
  const QString text = DecodeUtf8OrWindows1252(bytes);

  qsizetype current = 0;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = text.indexOf(u'\n', start);
    // A last line without a line break runs to the end of the text. A text that ends in a line
    // break yields no extra empty line, because start then equals its size.
    if (end < 0) end = text.size();
    QStringView raw = QStringView(text).sliced(start, end - start);
    start = end + 1;
    if (raw.endsWith(u'\r')) raw.chop(1);

    const QStringView trimmed = TrimmedView(raw);
    if (trimmed.startsWith(u'[')) {
      const qsizetype close = trimmed.indexOf(u']');
      // A header without "]" takes the rest of the line as its name, so "[Main" and "[Main]" both
      // open the section Main.
      const QString name = TrimBlanks(trimmed.sliced(1, (close < 0 ? trimmed.size() : close) - 1));
      const QString folded = Fold(name);
      const auto found = sectionIndex_.constFind(folded);
      if (found != sectionIndex_.cend()) {
        current = *found;  // a repeated header adds to the first one
        // The repeated header line itself is not kept, so the next save writes the merged section
        // under its first header.
        continue;
      }
      sectionIndex_.insert(folded, sections_.size());
      // True for exactly "[" + name + "]", which Serialize can rebuild. "[Main ]" has 7 characters
      // against 4 + 2 for the name Main, so its text is kept as read.
      const bool plain = raw.size() == name.size() + 2 && raw.sliced(1, name.size()) == name && raw.endsWith(u']');
      sections_.append(Section{name, plain ? QString() : raw.toString(), {}});
      current = sections_.size() - 1;
      continue;
    }
    Line line{raw.toString(), {}, {}};
    const qsizetype eq = trimmed.indexOf(u'=');
    // Keys before the first header are not part of any section; ";" and "#" lines are comments.
    if (eq > 0 && current != 0 && !trimmed.startsWith(u';') && !trimmed.startsWith(u'#')) {
      const QStringView key = TrimmedView(trimmed.first(eq));
      if (!key.isEmpty()) {
        QList<Line>& lines = sections_[current].lines;
        // The first of several equal keys counts. A later one stays as a line without a key: reads
        // do not see it, but its text is written back.
        if (!keyIndex_.contains(KeyId{current, Fold(key)})) {
          line.key = key.toString();
          line.value = TrimBlanks(trimmed.sliced(eq + 1));
          keyIndex_.insert(KeyId{current, Fold(key)}, lines.size());
        }
      }
    }
    // Comments, blank lines and anything not understood are kept in raw, in their place.
    sections_[current].lines.append(std::move(line));
  }
  // Serialize writes UTF-8 with CRLF line ends, so a file with bare line feeds, for example,
  // differs. UpdateFile then writes it even without a change to its content.
  differsFromFile_ = Serialize() != bytes;
}

// Gives the index of the section, adding it at the end when it is missing. The name is checked
// before anything is touched, so a refused name leaves the document as it was.
qsizetype IniDocument::SectionForWrite(const QString& name) {
  const QString trimmed = TrimBlanks(name);
  CheckSectionName(trimmed);
  if (const qsizetype existing = FindSection(trimmed); existing >= 0) return existing;
  // A blank line between sections, as the file would look written by hand.
  qsizetype lastIndex = sections_.size() - 1;
  while (lastIndex > 0 && sections_[lastIndex].erased) --lastIndex;
  // This reference must not be used after the append to sections_ below, which may move the
  // sections in memory.
  Section& last = sections_[lastIndex];
  const bool fileEmpty = lastIndex == 0 && last.lines.isEmpty();
  if (!fileEmpty &&
      (last.lines.isEmpty() || !TrimmedView(last.lines.last().raw).isEmpty() || !last.lines.last().key.isEmpty()))
    last.lines.append(Line{});
  // The size before the append is the index the new section will get.
  sectionIndex_.insert(Fold(trimmed), sections_.size());
  sections_.append(Section{trimmed, {}, {}});
  return sections_.size() - 1;
}

void IniDocument::WriteString(const QString& section, const QString& key, const QString& value) {
  const QString trimmedKey = TrimBlanks(key);
  CheckKeyName(trimmedKey);
  QString clean = value;
  // The pair goes first so that it becomes one space and not two. A value has to stay on one line,
  // or its remainder would be read as a line of its own.
  clean.replace(QLatin1String("\r\n"), QLatin1String(" "));
  clean.replace(u'\r', u' ');
  clean.replace(u'\n', u' ');
  clean = TrimBlanks(clean);

  const qsizetype s = SectionForWrite(section);
  QList<Line>& lines = sections_[s].lines;
  KeyId id{s, Fold(trimmedKey)};
  const auto found = keyIndex_.constFind(id);
  if (found != keyIndex_.cend()) {
    Line& line = lines[*found];
    // Writing the value that is already there does not mark the document as modified, so it causes
    // no save.
    if (line.value == clean) return;
    line.value = clean;
    // Makes Serialize build the line from key and value; blanks that stood around the "=" are lost
    // for this line only.
    line.raw.clear();
    modified_ = true;
    return;
  }
  // After the last non-blank line, so the blank line before the next section stays there. Only
  // blank lines follow, so no key changes its place.
  qsizetype at = lines.size();
  while (at > 0 && lines[at - 1].key.isEmpty() && TrimmedView(lines[at - 1].raw).isEmpty()) --at;
  // For the lines "a=1" and "" a new key goes in at index 1, and the blank line moves to 2.
  lines.insert(at, Line{{}, trimmedKey, clean});
  keyIndex_.insert(std::move(id), at);
  modified_ = true;
}

QStringList IniDocument::Sections() const {
  QStringList names;
  // Starts at 1, since entry 0 holds the lines before the first header and has no name.
  for (qsizetype i = 1; i < sections_.size(); ++i)
    if (!sections_[i].erased) names.append(sections_[i].name);
  return names;
}

// Lists the keys in file order and in their own spelling. An unknown section gives an empty list.
QStringList IniDocument::Keys(const QString& section, bool withValues) const {
  QStringList keys;
  if (const qsizetype s = FindSection(section); s >= 0)
    for (const Line& line : sections_[s].lines)
      if (!line.key.isEmpty()) keys.append(withValues ? line.key + u'=' + line.value : line.key);
  return keys;
}

// Must run while the lines still hold their keys, because the index entries are found through
// them.
void IniDocument::DropKeys(qsizetype section) {
  for (const Line& line : sections_[section].lines)
    if (!line.key.isEmpty()) keyIndex_.remove(KeyId{section, Fold(line.key)});
}

void IniDocument::EraseSection(const QString& section) {
  const qsizetype s = FindSection(section);
  if (s < 0) return;
  DropKeys(s);
  // The slot stays as an empty, erased entry, since keyIndex_ and sectionIndex_ refer to sections
  // by position. Writing to the same name later adds a new section at the end.
  Section& gone = sections_[s];
  sectionIndex_.remove(Fold(gone.name));
  gone = Section{};
  gone.erased = true;
  modified_ = true;
}

void IniDocument::ClearSection(const QString& section) {
  const qsizetype s = FindSection(section);
  if (s < 0) return;
  DropKeys(s);
  QList<Line>& lines = sections_[s].lines;
  const qsizetype before = lines.size();
  // Comments and blank lines stay, and so does the section itself. No line left has a key, so the
  // index needs no new positions.
  lines.removeIf([](const Line& line) { return !line.key.isEmpty(); });
  if (lines.size() != before) modified_ = true;
}

void IniDocument::DeleteKey(const QString& section, const QString& key) {
  const qsizetype s = FindSection(section);
  if (s < 0) return;
  const auto found = keyIndex_.constFind(KeyId{s, Fold(TrimmedView(key))});
  if (found == keyIndex_.cend()) return;
  // Copied out first, because the iterator is no longer valid after the erase.
  const qsizetype at = *found;
  keyIndex_.erase(found);
  QList<Line>& lines = sections_[s].lines;
  lines.removeAt(at);
  for (qsizetype i = at; i < lines.size(); ++i)
    if (!lines[i].key.isEmpty()) keyIndex_[KeyId{s, Fold(lines[i].key)}] = i;
  modified_ = true;
}

// Builds the whole file: changed and new lines as key=value, all others from their raw text. Load
// compares this result with the bytes it read, so a change of format here makes existing files
// count as different.
QByteArray IniDocument::Serialize() const {
  QString text;
  for (qsizetype i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (s.erased) continue;
    if (i > 0) {
      text += s.header.isEmpty() ? u'[' + s.name + u']' : s.header;
      text += QLatin1String("\r\n");
    }
    for (const Line& line : s.lines) {
      if (line.raw.isEmpty() && !line.key.isEmpty()) {
        text += line.key;
        text += u'=';
        text += line.value;
      } else {
        text += line.raw;
      }
      text += QLatin1String("\r\n");
    }
  }
  return text.toUtf8();
}

void IniDocument::UpdateFile() {
  if (unreadable_) throw EInOutError(QStringLiteral("Cannot update %1: the file could not be read").arg(fileName_));
  // The file holds this copy already: nothing to write.
  if (!modified_ && !differsFromFile_ && stamp_.exists && StampOf(fileName_) == stamp_) return;
  const QFileInfo info(fileName_);
  if (!QDir().mkpath(info.absolutePath()))
    throw EInOutError(QStringLiteral("Cannot create folder %1").arg(info.absolutePath()));
  // Writes to a temporary file that replaces the old one on commit, so a failure before that
  // leaves the old settings in place.
  QSaveFile file(fileName_);
  if (!file.open(QIODevice::WriteOnly))
    throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(fileName_, file.errorString()));
  const QByteArray bytes = Serialize();
  if (file.write(bytes) != bytes.size() || !CommitSaveFile(file))
    throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(fileName_, file.errorString()));
  // Reached only after a successful commit. A failed save leaves modified_ set, so a later
  // UpdateFile or SavePending tries again.
  modified_ = false;
  differsFromFile_ = false;
  // Takes over the stamp of the file just written, so that FollowFile does not mistake this save
  // for someone else's change.
  stamp_ = StampOf(fileName_);
}

namespace {

// The copies that SharedIniFile objects hold, by the file's absolute name.
struct SharedDocuments {
  std::mutex Mutex;
  QHash<QString, std::shared_ptr<IniDocument>> Documents;
  // The number of entries in Documents, readable without the mutex.
  std::atomic<int> Count{0};
};

SharedDocuments& Shared() {
  static SharedDocuments shared;
  return shared;
}

// Gives one key for different spellings of a path, such as "a/../b.ini" and "b.ini".
QString SharedName(const QString& fileName) { return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()); }

std::shared_ptr<IniDocument> SharedDocument(const QString& fileName) {
  SharedDocuments& shared = Shared();
  // With no shared copies at all, which needs neither the path work nor the lock, the caller is
  // told to load its own.
  if (shared.Count.load() == 0 || fileName.isEmpty()) return nullptr;
  const QString name = SharedName(fileName);
  const std::lock_guard lock(shared.Mutex);
  return shared.Documents.value(name);
}

}  // namespace

// A joined document may have been loaded long ago, so it first catches up with the file; a new one
// has just been read. No lock is needed for the new one, as no other object knows it yet.
IniFile::IniFile(const QString& fileName) : fileName_(fileName), doc_(SharedDocument(fileName)) {
  if (doc_) {
    const std::lock_guard lock(doc_->Mutex);
    doc_->FollowFile();
  } else {
    doc_ = std::make_shared<IniDocument>(fileName);
  }
}

// Saves a shared document too, not just a private one, and logs a failure instead of throwing from
// the destructor.
IniFile::~IniFile() { doc_->SavePending(); }

// Drops unsaved changes; on a shared document this includes changes made through other IniFile
// objects.
void IniFile::Reload() {
  const std::lock_guard lock(doc_->Mutex);
  doc_->Load();
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const std::lock_guard lock(doc_->Mutex);
  return doc_->ReadString(section, key, defaultValue);
}

// Text that is no whole number, an empty value or a number outside 32 bits gives the default: "12
// km" and "2147483648" both do.
int32_t IniFile::ReadInteger(const QString& section, const QString& key, int32_t defaultValue) const {
  const auto parsed = ParseInteger(ReadString(section, key));
  if (!parsed) return defaultValue;
  return ToSigned<int32_t>(*parsed).value_or(defaultValue);
}

int64_t IniFile::ReadInt64(const QString& section, const QString& key, int64_t defaultValue) const {
  const auto parsed = ParseInteger(ReadString(section, key));
  if (!parsed) return defaultValue;
  return ToSigned<int64_t>(*parsed).value_or(defaultValue);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  const auto parsed = ParseInteger(ReadString(section, key));
  if (!parsed || !ToSigned<int32_t>(*parsed).has_value()) return defaultValue;
  // Any number but zero is true, so "2" and "-1" are as well. Words such as "true" are not numbers
  // and give the default.
  return parsed->magnitude != 0;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const {
  double value = 0;
  // The separator is fixed to ".", so a file reads the same whatever the user's locale is.
  return TryTextToFloat(ReadString(section, key), u'.', value) ? value : defaultValue;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const std::lock_guard lock(doc_->Mutex);
  doc_->WriteString(section, key, value);
}

// Takes 64 bits to serve both ReadInteger and ReadInt64; ReadInteger gives its default for a value
// that does not fit 32 bits.
void IniFile::WriteInteger(const QString& section, const QString& key, int64_t value) {
  WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteFloat(const QString& section, const QString& key, double value) {
  // Writes the fewest digits that read back as the same double, so 0.1 is stored as "0.1".
  WriteString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

QStringList IniFile::Sections() const {
  const std::lock_guard lock(doc_->Mutex);
  return doc_->Sections();
}

QStringList IniFile::Keys(const QString& section) const {
  const std::lock_guard lock(doc_->Mutex);
  return doc_->Keys(section, false);
}

// Gives "key=value" entries, built from the parsed parts and thus without blanks around the "=".
QStringList IniFile::ReadSectionValues(const QString& section) const {
  const std::lock_guard lock(doc_->Mutex);
  return doc_->Keys(section, true);
}

bool IniFile::SectionExists(const QString& section) const {
  const std::lock_guard lock(doc_->Mutex);
  return doc_->SectionExists(section);
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
  const std::lock_guard lock(doc_->Mutex);
  return doc_->ValueExists(section, key);
}

void IniFile::EraseSection(const QString& section) {
  const std::lock_guard lock(doc_->Mutex);
  doc_->EraseSection(section);
}

void IniFile::ClearSection(const QString& section) {
  const std::lock_guard lock(doc_->Mutex);
  doc_->ClearSection(section);
}

void IniFile::DeleteKey(const QString& section, const QString& key) {
  const std::lock_guard lock(doc_->Mutex);
  doc_->DeleteKey(section, key);
}

// Saves at once and throws on failure, unlike the destructor, which only logs it.
void IniFile::UpdateFile() {
  const std::lock_guard lock(doc_->Mutex);
  doc_->UpdateFile();
}

bool IniFile::Modified() const {
  const std::lock_guard lock(doc_->Mutex);
  return doc_->Modified();
}

QString IniFile::LoadError() const {
  const std::lock_guard lock(doc_->Mutex);
  return doc_->LoadError();
}

SharedIniFile::SharedIniFile(const QString& fileName) : fileName_(fileName) {
  SharedDocuments& shared = Shared();
  const QString name = SharedName(fileName);
  // The list's mutex is taken before the document's, here and in the destructor; the opposite
  // order elsewhere could deadlock.
  const std::lock_guard lock(shared.Mutex);
  // Adds an empty entry when the name is new, which the next lines fill.
  std::shared_ptr<IniDocument>& doc = shared.Documents[name];
  if (!doc) {
    doc = std::make_shared<IniDocument>(fileName);
    ++shared.Count;
  }
  doc_ = doc;
  const std::lock_guard docLock(doc_->Mutex);
  ++doc_->Holders;
}

SharedIniFile::~SharedIniFile() {
  SharedDocuments& shared = Shared();
  {
    const std::lock_guard lock(shared.Mutex);
    const std::lock_guard docLock(doc_->Mutex);
    // The last holder takes the document off the list. IniFile objects still using it keep it
    // alive through their own pointer, while later ones load a new copy.
    if (--doc_->Holders == 0) {
      shared.Documents.remove(SharedName(fileName_));
      --shared.Count;
    }
  }
  // Outside the block above, because SavePending locks the document's mutex itself and because
  // writing a file should not hold up the whole list.
  doc_->SavePending();
}
