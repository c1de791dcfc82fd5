/*
 * Covers a program update from the version check to the swap of the program file. The URL builders
 * produce the addresses to ask, ReadUpdateInfo parses the downloaded description, and NeedUpdate
 * compares its version with the running one. VerifyUpdateFile checks a download against the hash
 * and signature from that description. UpdateInstaller::Install then unpacks the download if
 * needed, renames the running program to a backup and moves the new file into its place. Install
 * does no hash or signature check itself, so VerifyUpdateFile has to have passed first.
 */
#include "setup/core/UpdateCheck.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <memory>

#include "platform/IniFile.h"
#include "platform/Zip.h"

namespace {

// Four whole numbers; false when a field is not one.
bool VersionFields(const QString& text, qint64 fields[4]) {
  const QStringList parts = text.split(QLatin1Char('.'));
  for (int i = 0; i < 4; ++i) {
    fields[i] = 0;
    if (i >= parts.size()) continue;
    const QString part = parts[i].trimmed();
    if (part.isEmpty()) continue;
    bool ok = false;
    fields[i] = part.toLongLong(&ok);
    if (!ok) return false;
  }
  return true;
}

QString Encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

QString WithSlash(const QString& folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

// Fields compare as numbers and the first difference decides, so 1.10 is newer than 1.9. If either
// version cannot be read, the answer is no update.
bool NeedUpdate(const QString& current, const QString& update) {
  qint64 a[4], b[4];
  if (!VersionFields(current, a) || !VersionFields(update, b)) return false;
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}

QString UpdateCheckUrl(const QString& server, const QString& programName) {
  // Only the last suffix is removed: "My App.exe" gives "My%20App32.txt" and "App.v2.exe" gives
  // "App.v232.txt".
  QString base = QFileInfo(programName.trimmed()).completeBaseName();
  QString root = server.trimmed();
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root + QStringLiteral("/updates/") + Encoded(base) + QStringLiteral("32.txt");
}

// Each value is percent-encoded, so an "&" or "=" inside a machine or user name cannot split the
// query.
static QString Query(const QString& machine, const QString& user, const QString& version) {
  return QStringLiteral("machine=") + Encoded(machine) + QStringLiteral("&user=") + Encoded(user) +
         QStringLiteral("&version=") + Encoded(version);
}

QString UpdateRegisterUrl(const QString& checkUrl, const QString& machine, const QString& user,
                          const QString& version) {
  // Everything up to and including the last slash is kept, so the check file's name is replaced by
  // "Register/" in the same folder.
  return checkUrl.left(checkUrl.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("Register/?") +
         Query(machine, user, version);
}

QString UpdateQueryUrl(const QString& checkUrl, const QString& machine, const QString& user, const QString& version) {
  return checkUrl + QLatin1Char('?') + Query(machine, user, version);
}

// Takes the last part of the URL's path, without any query; a path ending in a slash gives an
// empty name.
QString UrlFileName(const QString& url) { return QUrl(url).fileName(); }

UpdateInfo ReadUpdateInfo(const QString& file) {
  UpdateInfo info;
  const IniFile ini(file);
  const QString section = QStringLiteral("Updater");
  const QString version = ini.ReadString(section, QStringLiteral("Version"), QString()).trimmed();
  // A missing version leaves the default value of UpdateInfo in place.
  if (!version.isEmpty()) info.Version = version;
  const QString date = ini.ReadString(section, QStringLiteral("date"), QString()).trimmed();
  // Month comes first, with or without leading zeros. An empty or differently written date leaves
  // DateValid false instead of failing the read.
  info.Date = QDate::fromString(date, QStringLiteral("M/d/yyyy"));
  info.DateValid = info.Date.isValid();
  info.Url = ini.ReadString(section, QStringLiteral("URL"), QString()).trimmed();
  info.Sha256 = ini.ReadString(section, QStringLiteral("SHA256"), QString()).trimmed().toLower();
  // Unlike the hash, this must not be lowercased, because base64 is case-sensitive.
  info.Signature = ini.ReadString(section, QStringLiteral("Signature"), QString()).trimmed();
  return info;
}

QByteArray BuiltInUpdateKey() {
  // The release key (ECDSA P-256). Its private half stays with whoever signs releases.
  return QByteArrayLiteral(
      "-----BEGIN PUBLIC KEY-----\n"
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEFlT46lehwqznZVphMLmsv2oLTlhp\n"
      "E9oBllguyvBkQPNH6DQOuVwkVI+rK3cwIvL9QB2WTPKHwYVk/AlQD02zYA==\n"
      "-----END PUBLIC KEY-----\n");
}

// Returns an empty string when the file passes and the reason when it does not. Hash and signature
// are both required, so a description lacking either one is rejected before any content is read.
QString VerifyUpdateFile(const QString& file, const QString& sha256Hex, const QString& signatureBase64,
                         const QByteArray& publicKeyPem) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + file;
  if (sha256Hex.isEmpty() || signatureBase64.isEmpty()) return QStringLiteral("the update is not signed");

  // The BIO reads straight from publicKeyPem's memory without copying it, so the array has to
  // outlive the BIO.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())),
                                                &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
  if (!key) return QStringLiteral("no usable update key");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // OpenSSL reports success here as exactly 1; other values, including negative ones, are
  // failures.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    return QStringLiteral("no usable update key");

  // A single pass feeds both the hash and the signature check, so they judge the same bytes.
  // Reading 1 MiB at a time keeps a large download out of memory.
  QCryptographicHash hash(QCryptographicHash::Sha256);
  QByteArray block;
  while (!(block = in.read(1 << 20)).isEmpty()) {
    hash.addData(block);
    if (EVP_DigestVerifyUpdate(ctx.get(), block.constData(), size_t(block.size())) != 1)
      return QStringLiteral("signature check failed");
  }
  // read() returns an empty block at the end of the file and on an error alike, so only this test
  // tells a complete read from a broken one.
  if (in.error() != QFileDevice::NoError) return QStringLiteral("cannot read ") + file;
  if (QString::fromLatin1(hash.result().toHex()) != sha256Hex.toLower())
    return QStringLiteral("the download's SHA-256 does not match");
  const QByteArray signature = QByteArray::fromBase64(signatureBase64.toLatin1());
  // For an EC key OpenSSL expects the DER form of the signature. A mismatch returns 0 and other
  // errors may be negative, hence the comparison with 1.
  if (signature.isEmpty() ||
      EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size())) != 1)
    return QStringLiteral("the download's signature is not valid");
  return QString();
}

QString UpdateInstaller::BackupFile() const { return ProgramFile + QStringLiteral("_V") + CurrentVersion; }

// Refused and Failed both leave without the new version in place; Refused is returned only before
// the program file or an old backup has been touched. Installed means the new file is in place but
// was not started, and Restarted that it was.
UpdateInstaller::Result UpdateInstaller::Install(bool withRestart) {
  const QString folder = WithSlash(DownloadFolder);
  const QFileInfo program(ProgramFile);
  QString name = FileName;
  Memo(QStringLiteral("Installing ") + name);

  // The folder is tested rather than the program file, because the renames below change directory
  // entries. FolderWritable replaces the built-in test when it is set.
  const bool writable =
      FolderWritable ? FolderWritable(program.absolutePath()) : QFileInfo(program.absolutePath()).isWritable();
  if (!writable) {
    Message(QStringLiteral("The program folder ") + program.absolutePath() +
            QStringLiteral(" cannot be written. Please update through the package manager."));
    return Result::Refused;
  }

  if (name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) {
    Memo(QStringLiteral("Decompressing ") + name);
    try {
      QString entryName;
      // Looks for an entry with the program's own name in any folder of the archive and falls back
      // to the first file. With "docs/readme.txt" then "bin/App.exe", the first is noted and then
      // replaced by the second. A fallback gets no further than the name comparison after the
      // extraction.
      for (const ZipEntry& entry : ListZipEntries(folder + name)) {
        if (entry.name.endsWith(QLatin1Char('/'))) continue;
        if (QFileInfo(entry.name).fileName().compare(program.fileName(), Qt::CaseInsensitive) == 0) {
          entryName = entry.name;
          break;
        }
        if (entryName.isEmpty()) entryName = entry.name;
      }
      // Only the bare file name goes into the target path, so folders stored in the archive are
      // not recreated.
      const QString target =
          entryName.isEmpty() ? QString() : ZipEntryTargetPath(DownloadFolder, QFileInfo(entryName).fileName());
      if (target.isEmpty()) {
        Message(QStringLiteral("No program file in ") + name);
        return Result::Failed;
      }
      ExtractZipEntry(folder + name, entryName, target);
      // From here on the extracted file stands in for the archive, both in the name comparison and
      // in the move.
      name = QFileInfo(target).fileName();
    } catch (const std::exception& e) {
      Message(QString::fromUtf8(e.what()));
      return Result::Failed;
    }
  }

  // Only a file of the program's own name is installed; nothing else is ever run.
  if (name.compare(program.fileName(), Qt::CaseInsensitive) != 0) {
    Message(QStringLiteral("Different filename: ") + name + QStringLiteral("<>") + program.fileName() +
            QStringLiteral(" (") + program.absolutePath() + QStringLiteral(")"));
    return Result::Refused;
  }

  Memo(QStringLiteral("Updating ") + name);
  const QString backup = BackupFile();
  // QFile::rename does not overwrite, so a backup left by an earlier attempt at this version must
  // go before the current program can take that name.
  if (QFile::exists(backup)) {
    if (QFile::remove(backup)) {
      Memo(QStringLiteral("Previous version backup found. Delete backup file: ") + backup);
    } else {
      Memo(QStringLiteral("*** Previous version backup found. Delete backup file: ") + backup +
           QStringLiteral(" failed."));
      Message(QStringLiteral("*** Unable to delete previous backup: ") + backup +
              QStringLiteral(" Please delete file and try again."));
      return Result::Failed;
    }
  }

  // Without a backup the old program could not be put back: stop here.
  if (!QFile::rename(ProgramFile, backup)) {
    Memo(QStringLiteral("*** Previous version found. Rename previous version to backup file from: ") + ProgramFile +
         QStringLiteral(" to ") + backup + QStringLiteral(" failed."));
    Message(QStringLiteral("*** Unable to rename current version: ") + ProgramFile +
            QStringLiteral(". Please move, rename or delete file and try again."));
    return Result::Failed;
  }
  Memo(QStringLiteral("Previous version found. Rename previous version to backup file from: ") + ProgramFile +
       QStringLiteral(" to ") + backup);

  const QString downloaded = folder + name;
  // This works only because the program's name was freed by the rename above. If it fails, the
  // backup is moved back so that the old version can still be started.
  if (!QFile::rename(downloaded, ProgramFile)) {
    Memo(QStringLiteral("*** Rename downloaded file from: ") + downloaded + QStringLiteral(" to ") + ProgramFile +
         QStringLiteral(" failed."));
    Message(QStringLiteral("*** Unable to rename update file from: ") + downloaded + QStringLiteral(" to ") +
            ProgramFile + QStringLiteral("."));
    QFile::rename(backup, ProgramFile);
    Memo(QStringLiteral("Updated file (") + ProgramFile +
         QStringLiteral(" not found. Revert back to previous version."));
    return Result::Failed;
  }
  Memo(QStringLiteral("Rename downloaded file from: ") + downloaded + QStringLiteral(" to ") + ProgramFile +
       QStringLiteral(". Update software."));
  // A downloaded or unpacked file may lack the execute bit. The old program's permissions are
  // carried over, and the owner can read and execute in any case.
  QFile::setPermissions(ProgramFile, QFile::permissions(backup) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);

  if (!withRestart) return Result::Installed;
  // Looks once more before starting, since the new file may have disappeared after the move; the
  // backup then returns to the program's name.
  if (!QFile::exists(ProgramFile)) {
    Memo(QStringLiteral("Updated file (") + ProgramFile +
         QStringLiteral(" not found. Revert back to previous version."));
    QFile::rename(backup, ProgramFile);
    return Result::Failed;
  }
  Memo(QStringLiteral("Restarting Application"));
  // A failed start is still Installed: the new file is in place and the user is asked to start it
  // by hand, so nothing is rolled back.
  if (!Start(ProgramFile, {QStringLiteral("-UPDATING")}, program.absolutePath())) {
    Message(QStringLiteral("Could not start ") + ProgramFile + QStringLiteral(". Please start it by hand."));
    return Result::Installed;
  }
  Memo(QStringLiteral("If this window does not close within 30 seconds, please close the program manually."));
  return Result::Restarted;
}
