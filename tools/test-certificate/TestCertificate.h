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
