#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>
#include <limits>
#include <optional>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/TextEncoding.h"

namespace {

// Windows trims spaces and tabs around names and values, nothing else.
QString TrimBlanks(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
  while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  return text.sliced(begin, end - begin).toString();
}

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
  if (i >= text.size()) return std::nullopt;
  const uint64_t base = result.hex ? 16 : 10;
  for (; i < text.size(); ++i) {
    const int value = HexDigitValue(text[i].unicode());
    if (value < 0 || value >= static_cast<int>(base)) return std::nullopt;
    const auto digit = static_cast<uint64_t>(value);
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
    return static_cast<T>(p.negative ? static_cast<U>(U(0) - bits) : bits);
  }
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + (p.negative ? 1 : 0);
  if (p.magnitude > limit) return std::nullopt;
  if (!p.negative) return static_cast<T>(p.magnitude);
  return static_cast<T>(-static_cast<int64_t>(p.magnitude - 1) - 1);
}

void CheckSectionName(const QString& section) {
  if (section.contains(u']') || section.contains(u'\n') || section.contains(u'\r'))
    throw EConvertError(QStringLiteral("Invalid ini section name \"%1\"").arg(section));
}

void CheckKeyName(const QString& key) {
  if (key.isEmpty() || key.contains(u'=') || key.contains(u'\n') || key.contains(u'\r') ||
      key.startsWith(u'[') || key.startsWith(u';'))
    throw EConvertError(QStringLiteral("Invalid ini key \"%1\"").arg(key));
}

}  // namespace

void IniFile::Section::Reindex() {
  keyIndex.clear();
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (!lines[i].key.isEmpty()) keyIndex.insert(Fold(lines[i].key), i);
}

IniFile::IniFile(const QString& fileName) : fileName_(fileName) { Load(); }

IniFile::~IniFile() {
  if (!modified_) return;
  try {
    UpdateFile();
  } catch (const Exception& e) {
    qWarning().noquote() << "IniFile: changes not saved:" << e.Message();
  }
}

void IniFile::Reload() { Load(); }

void IniFile::Load() {
  sections_.clear();
  sectionIndex_.clear();
  modified_ = false;
  unreadable_ = false;
  sections_.append(Section{});

  loadError_.clear();
  QFile file(fileName_);
  if (!file.exists()) return;
  if (file.size() > kMaxIniFileBytes) {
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
  const QByteArray bytes = opened ? file.readAll() : QByteArray();
  if (!opened || file.error() != QFileDevice::NoError) {
    // A file not read whole must never be written back over (UpdateFile refuses).
    unreadable_ = true;
    loadError_ = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(fileName_), file.errorString());
    qWarning().noquote() << "IniFile: cannot read" << fileName_ << file.errorString();
    return;
  }
  const QString text = DecodeUtf8OrWindows1252(bytes);

  Section* current = &sections_[0];
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0) end = text.size();
    QStringView raw = QStringView(text).sliced(start, end - start);
    start = end + 1;
    if (raw.endsWith(u'\r')) raw.chop(1);

    const QString trimmed = TrimBlanks(raw);
    if (trimmed.startsWith(u'[')) {
      const qsizetype close = trimmed.indexOf(u']');
      const QString name = TrimBlanks(QStringView(trimmed).sliced(1, (close < 0 ? trimmed.size() : close) - 1));
      const QString folded = Fold(name);
      const auto found = sectionIndex_.constFind(folded);
      if (found != sectionIndex_.cend()) {
        current = &sections_[*found];  // a repeated header adds to the first one
        continue;
      }
      sectionIndex_.insert(folded, sections_.size());
      sections_.append(Section{name, raw.toString(), {}, {}});
      current = &sections_.last();
      continue;
    }
    Line line{raw.toString(), {}, {}};
    const qsizetype eq = trimmed.indexOf(u'=');
    // Keys before the first header are not part of any section; ";" and "#" lines are comments.
    if (eq > 0 && current != &sections_[0] && !trimmed.startsWith(u';') && !trimmed.startsWith(u'#')) {
      const QString key = TrimBlanks(QStringView(trimmed).first(eq));
      if (!key.isEmpty() && !current->keyIndex.contains(Fold(key))) {
        line.key = key;
        line.value = TrimBlanks(QStringView(trimmed).sliced(eq + 1));
        current->keyIndex.insert(Fold(key), current->lines.size());
      }
    }
    current->lines.append(std::move(line));
  }
}

const IniFile::Section* IniFile::FindSection(const QString& name) const {
  const auto found = sectionIndex_.constFind(Fold(TrimBlanks(name)));
  return found == sectionIndex_.cend() ? nullptr : &sections_[*found];
}

IniFile::Section* IniFile::FindSection(const QString& name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

IniFile::Section& IniFile::SectionForWrite(const QString& name) {
  const QString trimmed = TrimBlanks(name);
  CheckSectionName(trimmed);
  if (Section* existing = FindSection(trimmed)) return *existing;
  // A blank line between sections, as the file would look written by hand.
  Section& last = sections_.last();
  const bool fileEmpty = sections_.size() == 1 && last.lines.isEmpty();
  if (!fileEmpty && (last.lines.isEmpty() || !TrimBlanks(last.lines.last().raw).isEmpty() ||
                     !last.lines.last().key.isEmpty()))
    last.lines.append(Line{});
  sectionIndex_.insert(Fold(trimmed), sections_.size());
  sections_.append(Section{trimmed, {}, {}, {}});
  return sections_.last();
}

void IniFile::ReindexSections() {
  sectionIndex_.clear();
  for (qsizetype i = 1; i < sections_.size(); ++i) sectionIndex_.insert(Fold(sections_[i].name), i);
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const Section* s = FindSection(section);
  if (!s) return defaultValue;
  const auto found = s->keyIndex.constFind(Fold(TrimBlanks(key)));
  return found == s->keyIndex.cend() ? defaultValue : s->lines[*found].value;
}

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
  return parsed->magnitude != 0;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const {
  double value = 0;
  return TryTextToFloat(ReadString(section, key), u'.', value) ? value : defaultValue;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const QString trimmedKey = TrimBlanks(key);
  CheckKeyName(trimmedKey);
  QString clean = value;
  clean.replace(QLatin1String("\r\n"), QLatin1String(" "));
  clean.replace(u'\r', u' ');
  clean.replace(u'\n', u' ');
  clean = TrimBlanks(clean);

  Section& s = SectionForWrite(section);
  const auto found = s.keyIndex.constFind(Fold(trimmedKey));
  if (found != s.keyIndex.cend()) {
    Line& line = s.lines[*found];
    if (line.value == clean) return;
    line.value = clean;
    line.raw.clear();
    modified_ = true;
    return;
  }
  // After the last non-blank line, so the blank line before the next section stays there.
  qsizetype at = s.lines.size();
  while (at > 0 && s.lines[at - 1].key.isEmpty() && TrimBlanks(s.lines[at - 1].raw).isEmpty()) --at;
  s.lines.insert(at, Line{{}, trimmedKey, clean});
  s.Reindex();
  modified_ = true;
}

void IniFile::WriteInteger(const QString& section, const QString& key, int64_t value) {
  WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteFloat(const QString& section, const QString& key, double value) {
  WriteString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

QStringList IniFile::Sections() const {
  QStringList names;
  for (qsizetype i = 1; i < sections_.size(); ++i) names.append(sections_[i].name);
  return names;
}

QStringList IniFile::Keys(const QString& section) const {
  QStringList keys;
  if (const Section* s = FindSection(section))
    for (const Line& line : s->lines)
      if (!line.key.isEmpty()) keys.append(line.key);
  return keys;
}

QStringList IniFile::ReadSectionValues(const QString& section) const {
  QStringList pairs;
  if (const Section* s = FindSection(section))
    for (const Line& line : s->lines)
      if (!line.key.isEmpty()) pairs.append(line.key + u'=' + line.value);
  return pairs;
}

bool IniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool IniFile::ValueExists(const QString& section, const QString& key) const {
  const Section* s = FindSection(section);
  return s && s->keyIndex.contains(Fold(TrimBlanks(key)));
}

void IniFile::EraseSection(const QString& section) {
  const auto found = sectionIndex_.constFind(Fold(TrimBlanks(section)));
  if (found == sectionIndex_.cend()) return;
  sections_.removeAt(*found);
  ReindexSections();
  modified_ = true;
}

void IniFile::DeleteKey(const QString& section, const QString& key) {
  Section* s = FindSection(section);
  if (!s) return;
  const auto found = s->keyIndex.constFind(Fold(TrimBlanks(key)));
  if (found == s->keyIndex.cend()) return;
  s->lines.removeAt(*found);
  s->Reindex();
  modified_ = true;
}

QByteArray IniFile::Serialize() const {
  QString text;
  for (qsizetype i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (i > 0) {
      text += s.header.isEmpty() ? u'[' + s.name + u']' : s.header;
      text += QLatin1String("\r\n");
    }
    for (const Line& line : s.lines) {
      text += (line.raw.isEmpty() && !line.key.isEmpty()) ? line.key + u'=' + line.value : line.raw;
      text += QLatin1String("\r\n");
    }
  }
  return text.toUtf8();
}

void IniFile::UpdateFile() {
  if (unreadable_)
    throw EInOutError(QStringLiteral("Cannot update %1: the file could not be read").arg(fileName_));
  const QFileInfo info(fileName_);
  if (!QDir().mkpath(info.absolutePath()))
    throw EInOutError(QStringLiteral("Cannot create folder %1").arg(info.absolutePath()));
  QSaveFile file(fileName_);
  if (!file.open(QIODevice::WriteOnly))
    throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(fileName_, file.errorString()));
  const QByteArray bytes = Serialize();
  if (file.write(bytes) != bytes.size() || !file.commit())
    throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(fileName_, file.errorString()));
  modified_ = false;
}
