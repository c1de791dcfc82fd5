#pragma once

// A fresh self-signed certificate with its private key, both PEM, for a TLS server on 127.0.0.1
// (tests and the feed server). Made in memory with the OpenSSL library; nothing is written to disk.

#include <QByteArray>
#include <QString>

struct TestCertificate {
  QByteArray CertificatePem;
  QByteArray PrivateKeyPem;
  bool IsValid() const { return !CertificatePem.isEmpty() && !PrivateKeyPem.isEmpty(); }
};

// An RSA 2048 key and a certificate for commonName valid from now for `days` days; empty on failure.
TestCertificate MakeSelfSignedCertificate(const QString& commonName = QStringLiteral("127.0.0.1"), int days = 30);

// What a certificate signed by a test authority looks like: the name it is for (common name and,
// for an address, the subject's IP entry), its validity in days from now (notAfter in the past
// makes it expired), its key size and digest ("sha256", "sha1").
struct TestCertificateOptions {
  QString commonName = QStringLiteral("127.0.0.1");
  int validFromDays = 0;
  int validToDays = 30;
  int keyBits = 2048;
  const char* digest = "sha256";
};

// A certificate authority of its own (self-signed, CA:TRUE) and a server certificate it signs; a
// client that adds the authority's certificate to its trusted ones verifies the server as it would
// a public one. Empty on failure.
TestCertificate MakeTestAuthority(const QString& name = QStringLiteral("Teskaro Test Authority"));
TestCertificate MakeSignedCertificate(const TestCertificate& authority, const TestCertificateOptions& options);
