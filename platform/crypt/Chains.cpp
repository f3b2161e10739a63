// Chains up to a root of the handset's trust store, built and checked by libcrypto's verifier
// with its default parameters (SHA-1 signed chains of older suites still verify).
#include "platform/crypt/CryptInternal.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Edge.h"
#include "platform/win/Files.h"

#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace platform::crypt;
using platform::win::Fail;
using platform::win::Guarded;

// One allocation behind a returned chain, linked from the inside: context points to simplePointer,
// that to simple, simple to the array in pointers, and those into elements. Once the links are
// set, the object must not move and neither vector may grow. Each element holds one certificate
// reference, given back by CertFreeCertificateChain.
struct ChainImpl {
    CERT_CHAIN_CONTEXT context {};
    CERT_SIMPLE_CHAIN simple {};
    CERT_SIMPLE_CHAIN* simplePointer = nullptr;
    std::vector<CERT_CHAIN_ELEMENT> elements;
    std::vector<CERT_CHAIN_ELEMENT*> pointers;
};

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// Appends certificates until the first read that yields none, so those before a damaged block are
// kept. A file that cannot be opened adds nothing and reports nothing.
void ReadPemFile(const std::filesystem::path& path, std::vector<X509Ptr>& out)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "r"), BIO_free);
    if (!bio)
        return;
    while (X509* x509 = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        out.emplace_back(x509, X509_free);
}

// Turns the verifier's single error code into a single trust bit: an expired certificate gives 0x1
// alone, whatever else may be wrong with the chain. Codes not listed fall to the signature bit, so
// an unfamiliar failure still reads as an error.
DWORD TrustErrorOf(int error)
{
    switch (error) {
    case X509_V_OK:
        return CERT_TRUST_NO_ERROR;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return CERT_TRUST_IS_NOT_TIME_VALID;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return CERT_TRUST_IS_NOT_SIGNATURE_VALID;
    case X509_V_ERR_CERT_REVOKED:
        return CERT_TRUST_IS_REVOKED;
    case X509_V_ERR_INVALID_PURPOSE:
        return CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return CERT_TRUST_IS_UNTRUSTED_ROOT;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        return CERT_TRUST_IS_PARTIAL_CHAIN;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    default:
        return CERT_TRUST_IS_NOT_SIGNATURE_VALID;
    }
}

} // namespace

namespace platform::crypt {

// A variable that is set but empty counts as unset and leads to the device root's directory. Only
// regular files directly in a directory are read, with no descent into subdirectories; a path that
// does not exist gives an empty list.
std::vector<X509Ptr> LoadTrustStore()
{
    namespace fs = std::filesystem;
    const char* configured = std::getenv("MIVREL_TRUST_STORE");
    const fs::path path = configured && *configured ? fs::path(configured)
                                                    : fs::path(win::DeviceRootDir()) / "trust";
    std::vector<X509Ptr> out;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(path, error)) {
            if (entry.is_regular_file(error))
                files.push_back(entry.path());
        }
        // Directory iteration has no defined order; sorting by path makes the order of the roots
        // repeatable.
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            ReadPemFile(file, out);
    } else if (fs::is_regular_file(path, error)) {
        ReadPemFile(path, out);
    }
    return out;
}

} // namespace platform::crypt

// A chain that does not verify still returns TRUE with a context: the caller has to read
// dwErrorStatus to learn whether it holds. The context belongs to the caller until
// CertFreeCertificateChain.
BOOL CertGetCertificateChain(HCERTCHAINENGINE, PCCERT_CONTEXT pCertContext, const FILETIME* pTime,
    HCERTSTORE hAdditionalStore, const CERT_CHAIN_PARA*, DWORD, void*,
    PCCERT_CHAIN_CONTEXT* ppChainContext)
{
    if (!pCertContext || !ppChainContext)
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    *ppChainContext = nullptr;
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(
            X509_STORE_new(), X509_STORE_free);
        // Frees the stack but not its certificates, which are pushed below without a reference of
        // their own and still belong to the additional store.
        auto freeStack = [](STACK_OF(X509) * stack) { sk_X509_free(stack); };
        std::unique_ptr<STACK_OF(X509), decltype(freeStack)> untrusted(
            sk_X509_new_null(), freeStack);
        // Declared after the store and the stack so that it is destroyed before them, as it refers
        // to both.
        std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(
            X509_STORE_CTX_new(), X509_STORE_CTX_free);
        if (!store || !untrusted || !context)
            throw std::bad_alloc();
        // The store takes its own reference to each root, so the loaded list may go away after the
        // loop.
        for (const auto& root : LoadTrustStore())
            X509_STORE_add_cert(store.get(), root.get());
        if (hAdditionalStore) {
            for (PCCERT_CONTEXT c : hAdditionalStore->certificates)
                sk_X509_push(untrusted.get(), X509Of(c));
        }
        if (!X509_STORE_CTX_init(context.get(), store.get(), X509Of(pCertContext), untrusted.get()))
            throw std::bad_alloc();
        // Must follow the init, which sets up the parameters the time is stored in. Fractions of a
        // second are dropped: 1,500,000,000 ns becomes second 1. Without a time the verifier uses
        // the current one.
        if (pTime) {
            const int64_t ns = platform::win::UnixNsFromFileTime(*pTime);
            X509_STORE_CTX_set_time(context.get(), 0, static_cast<time_t>(ns / 1000000000));
        }
        const int verified = X509_verify_cert(context.get());
        const DWORD error = verified == 1 ? CERT_TRUST_NO_ERROR
                                          : TrustErrorOf(X509_STORE_CTX_get_error(context.get()));

        auto chain = std::make_unique<ChainImpl>();
        // The stack is borrowed and lives only as long as the verify context. After a failure it
        // can hold the part of the chain that was built.
        STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(context.get());
        const int count = built ? sk_X509_num(built) : 0;
        // With nothing built, the certificate itself becomes the one element, so a returned chain
        // is not empty.
        if (count == 0) {
            chain->elements.push_back({ sizeof(CERT_CHAIN_ELEMENT),
                CertDuplicateCertificateContext(pCertContext), { error, 0 } });
        }
        for (int i = 0; i < count; ++i) {
            X509* x509 = sk_X509_value(built, i);
            // WrapCertificate takes over a reference while the built stack keeps its own; without
            // this one the certificate would be released twice.
            X509_up_ref(x509);
            PCCERT_CONTEXT element = WrapCertificate(x509);
            chain->elements.push_back({ sizeof(CERT_CHAIN_ELEMENT), element, { 0, 0 } });
        }
        // Taken only after the last push_back, since growth of elements would move them and leave
        // these addresses dangling.
        for (auto& element : chain->elements)
            chain->pointers.push_back(&element);
        chain->simple = { sizeof(CERT_SIMPLE_CHAIN), { error, 0 },
            static_cast<DWORD>(chain->pointers.size()), chain->pointers.data() };
        chain->simplePointer = &chain->simple;
        chain->context
            = { sizeof(CERT_CHAIN_CONTEXT), { error, 0 }, 1, &chain->simplePointer, chain.get() };
        *ppChainContext = &chain.release()->context;
        return TRUE;
    });
}

void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT pChainContext)
{
    if (!pChainContext)
        return;
    // Gives back the reference of each element before the vector holding the pointers goes away.
    for (const auto& element : pChainContext->impl->elements)
        CertFreeCertificateContext(element.pCertContext);
    delete pChainContext->impl;
}
