/*
 * Builds throwaway X.509 certificates in memory and hands each back as PEM text together with its
 * private key. An authority made here is passed back in as PEM, parsed again, and its key signs a
 * server certificate whose own key pair is freshly generated. A third path makes a certificate
 * that signs itself and carries no extensions. Each path fills in the fields first, signs next and
 * serialises last, because the signature covers everything set before it. The checked failures
 * give a result with both fields empty.
 */
#include "TestCertificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// The free function is a template argument, so the deleter holds no state and unique_ptr needs no
// deleter instance passed in.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// The pointer refers to memory the BIO still owns; QByteArray copies it, so the bytes outlive the
// BIO.
QByteArray BioBytes(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? QByteArray(data, size) : QByteArray();
}

// Both writes must succeed before either field is filled, so a caller never gets a certificate
// without its key. The null cipher leaves the key PEM unencrypted.
TestCertificate Pem(X509* cert, EVP_PKEY* key) {
  TestCertificate result;
  BioPtr certBio(BIO_new(BIO_s_mem()));
  BioPtr keyBio(BIO_new(BIO_s_mem()));
  if (!certBio || !keyBio) return result;
  if (PEM_write_bio_X509(certBio.get(), cert) != 1) return result;
  if (PEM_write_bio_PrivateKey(keyBio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return result;
  result.CertificatePem = BioBytes(certBio.get());
  result.PrivateKeyPem = BioBytes(keyBio.get());
  return result;
}

// The value uses OpenSSL's extension config syntax, and the context supplies the certificates it
// may refer to: "hash" is computed from the subject's public key, so that key must be set first.
// X509_add_ext stores a copy, hence the free on success and failure alike.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!extension) return false;
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

void SetName(X509_NAME* name, const QString& commonName) {
  const QByteArray cn = commonName.toUtf8();
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1,
                             0);
}

}  // namespace

TestCertificate MakeTestAuthority(const QString& name) {
  KeyPtr key(EVP_RSA_gen(2048));
  CertPtr cert(X509_new());
  if (!key || !cert) return {};
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Starting an hour back tolerates a peer whose clock runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  SetName(X509_get_subject_name(cert.get()), name);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
  if (!AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash"))
    return {};
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return {};
  return Pem(cert.get(), key.get());
}

TestCertificate MakeSignedCertificate(const TestCertificate& authority, const TestCertificateOptions& options) {
  // These BIOs read the caller's bytes in place without copying. An empty authority yields no PEM
  // block, so parsing returns null and the check below ends the call.
  BioPtr caCertBio(BIO_new_mem_buf(authority.CertificatePem.constData(), int(authority.CertificatePem.size())));
  BioPtr caKeyBio(BIO_new_mem_buf(authority.PrivateKeyPem.constData(), int(authority.PrivateKeyPem.size())));
  if (!caCertBio || !caKeyBio) return {};
  CertPtr caCert(PEM_read_bio_X509(caCertBio.get(), nullptr, nullptr, nullptr));
  KeyPtr caKey(PEM_read_bio_PrivateKey(caKeyBio.get(), nullptr, nullptr, nullptr));
  KeyPtr key(EVP_RSA_gen(static_cast<unsigned int>(options.keyBits)));
  CertPtr cert(X509_new());
  const EVP_MD* digest = EVP_get_digestbyname(options.digest);
  if (!caCert || !caKey || !key || !cert || !digest) return {};
  X509_set_version(cert.get(), 2);
  // Kept across calls so that certificates from one authority get different serials within a
  // process; the first is 101.
  static long serial = 100;
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
  // With validFromDays 0 the start is 60 seconds ago. For an expired certificate, -2 and -1 give a
  // window from 172860 to 86400 seconds ago.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), long(options.validFromDays) * 24 * 3600 - 60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(options.validToDays) * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  SetName(X509_get_subject_name(cert.get()), options.commonName);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
  bool isAddress = !options.commonName.isEmpty();
  for (const QChar c : options.commonName) isAddress = isAddress && (c.isDigit() || c == u'.');
  const QByteArray alt = (isAddress ? "IP:" : "DNS:") + options.commonName.toUtf8();
  if (!AddExtension(cert.get(), caCert.get(), NID_subject_alt_name, alt.constData()) ||
      !AddExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth"))
    return {};
  // Signed with the authority's key, but the key returned is the new one matching this
  // certificate.
  if (X509_sign(cert.get(), caKey.get(), digest) == 0) return {};
  return Pem(cert.get(), key.get());
}

TestCertificate MakeSelfSignedCertificate(const QString& commonName, int days) {
  TestCertificate result;
  KeyPtr key(EVP_RSA_gen(2048));
  if (!key) return result;
  CertPtr cert(X509_new());
  if (!cert) return result;
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(days) * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  const QByteArray cn = commonName.toUtf8();
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1,
                             0);
  // Issuer equal to subject, signed with its own key, is what makes it self-signed.
  X509_set_issuer_name(cert.get(), name);
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return result;

  BioPtr certBio(BIO_new(BIO_s_mem()));
  BioPtr keyBio(BIO_new(BIO_s_mem()));
  if (!certBio || !keyBio) return result;
  if (PEM_write_bio_X509(certBio.get(), cert.get()) != 1) return result;
  if (PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) return result;
  result.CertificatePem = BioBytes(certBio.get());
  result.PrivateKeyPem = BioBytes(keyBio.get());
  return result;
}
