// What the stand-in's files share: the objects behind its handles.
#pragma once

#include "platform/crypt/Crypt.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

struct CertificateImpl {
    std::unique_ptr<X509, decltype(&X509_free)> x509 { nullptr, X509_free };
    std::vector<BYTE> der;
    std::vector<BYTE> issuer;
    std::vector<BYTE> subject;
    std::string keyOid;
    std::vector<BYTE> keyBits;
    std::vector<BYTE> serial; // least significant first
    std::string signatureOid;
    CERT_INFO info {};
    CERT_CONTEXT context {};
    int references = 0;
};

struct CertStoreImpl {
    std::vector<PCCERT_CONTEXT> certificates;
};

struct CryptProvImpl { };

struct CryptHashImpl {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest { EVP_MD_CTX_new(),
        EVP_MD_CTX_free };
};

struct CryptKeyImpl {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key { nullptr, EVP_PKEY_free };
};

namespace platform::crypt {

// A context owning `x509` (taken over), with one reference; throws when it has no usable parts.
PCCERT_CONTEXT WrapCertificate(X509* x509);
X509* X509Of(PCCERT_CONTEXT context);
// The certificates of the trust store, in file order.
std::vector<std::unique_ptr<X509, decltype(&X509_free)>> LoadTrustStore();

} // namespace platform::crypt
