// The provider's SHA-1 hashes, RSA public-key blobs and PKCS #1 v1.5 signature checks, over
// libcrypto's EVP interface.
#include "platform/crypt/CryptInternal.h"

#include "platform/win/Edge.h"

#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>

using platform::win::Fail;
using platform::win::Guarded;

namespace {

// The blob has its type at 0, version at 1, algorithm at 4, magic at 8, bit length at 12 and
// exponent at 16. The modulus therefore starts at 8 + 12 = 20, the offset written as a literal
// below.
constexpr DWORD kBlobHeaderBytes = 8;
constexpr DWORD kRsaPubKeyBytes = 12;

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

// Writes the lowest byte first whatever the host's byte order: 0x31415352 becomes 52 53 41 31,
// which reads "RSA1".
void Store32(uint32_t v, BYTE* p)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}
// The bytes are widened to unsigned before the shift, as a top byte of 0x80 or more would
// otherwise be shifted into the sign bit of an int.
uint32_t Load32(const BYTE* p)
{
    return p[0] | (uint32_t { p[1] } << 8) | (uint32_t { p[2] } << 16) | (uint32_t { p[3] } << 24);
}

// PUBLICKEYBLOB of a PKCS #1 RSAPublicKey: header, "RSA1", bit length, exponent, modulus
// little-endian; empty when the key is not RSA or its exponent does not fit 32 bits.
std::vector<BYTE> RsaBlob(const BYTE* der, DWORD size)
{
    const unsigned char* p = der;
    PkeyPtr key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(size)), EVP_PKEY_free);
    if (!key)
        return {};
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    // With a null BIGNUM passed in, libcrypto allocates one that the caller must free. Both go
    // into owners before the check, so an early return releases whichever was obtained.
    EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &e);
    BnPtr modulus(n, BN_free), exponent(e, BN_free);
    // The blob has four bytes for the exponent, so a longer one cannot be represented.
    if (!n || !e || BN_num_bits(e) > 32)
        return {};
    const int bits = BN_num_bits(n);
    // Rounded up to whole bytes: 2048 bits and 2047 bits both take 256.
    const int modulusBytes = (bits + 7) / 8;
    // The vector starts zeroed, which leaves bytes 2 and 3, not written below, at zero. A 2048-bit
    // key takes 8 + 12 + 256 = 276 bytes.
    std::vector<BYTE> blob(kBlobHeaderBytes + kRsaPubKeyBytes + static_cast<size_t>(modulusBytes));
    blob[0] = PUBLICKEYBLOB;
    blob[1] = 2;
    Store32(CALG_RSA_KEYX, blob.data() + 4);
    Store32(kRsa1Magic, blob.data() + 8);
    Store32(static_cast<uint32_t>(bits), blob.data() + 12);
    Store32(static_cast<uint32_t>(BN_get_word(e)), blob.data() + 16);
    BN_bn2lebinpad(n, blob.data() + 20, modulusBytes);
    return blob;
}

// The reverse of RsaBlob. A malformed blob gives a null key, which CryptImportKey reports as
// NTE_BAD_KEY, while a failure to set up the numbers or the parameter builder throws.
PkeyPtr KeyFromBlob(const BYTE* blob, DWORD size)
{
    PkeyPtr none(nullptr, EVP_PKEY_free);
    if (size < kBlobHeaderBytes + kRsaPubKeyBytes || blob[0] != PUBLICKEYBLOB
        || Load32(blob + 8) != kRsa1Magic)
        return none;
    const uint32_t bits = Load32(blob + 12);
    // Computed in 64 bits because the length comes from the blob: 0xFFFFFFFF + 7 would wrap to 6
    // in 32 bits, give 0 bytes and pass the size check. The largest result, 536870912, still fits
    // the int cast below.
    const uint64_t modulusBytes = (uint64_t { bits } + 7) / 8;
    // The whole modulus must lie inside the blob; bytes after it are ignored.
    if (bits == 0 || kBlobHeaderBytes + kRsaPubKeyBytes + modulusBytes > size)
        return none;
    BnPtr n(BN_lebin2bn(blob + 20, static_cast<int>(modulusBytes), nullptr), BN_free);
    BnPtr e(BN_new(), BN_free);
    if (!n || !e || !BN_set_word(e.get(), Load32(blob + 16)))
        throw std::bad_alloc();
    // The builder keeps pointers to n and e until OSSL_PARAM_BLD_to_param copies them, so both
    // must stay alive up to that call.
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(
        OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (!build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get())
        || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        throw std::bad_alloc();
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
        OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0
        || EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return none;
    return PkeyPtr(key, EVP_PKEY_free);
}

} // namespace

// Meant to be called twice: once with a null output to learn the size, then with a buffer of that
// size. The flags are ignored, so the output is always written to the caller's buffer.
BOOL CryptDecodeObjectEx(DWORD dwCertEncodingType, DWORD lpszStructType, const BYTE* pbEncoded,
    DWORD cbEncoded, DWORD, void*, void* pvStructInfo, DWORD* pcbStructInfo)
{
    if (!(dwCertEncodingType & X509_ASN_ENCODING) || !pbEncoded || !pcbStructInfo)
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    if (lpszStructType != RSA_CSP_PUBLICKEYBLOB)
        return Fail<BOOL>(NTE_BAD_ALGID, FALSE); // no DSS provider on this handset
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        const std::vector<BYTE> blob = RsaBlob(pbEncoded, cbEncoded);
        if (blob.empty())
            return Fail<BOOL>(CRYPT_E_ASN1_BADTAG, FALSE);
        // The same variable brings in the room and takes out the size, so the room is saved first.
        // With room for 100 bytes and a 2048-bit key the call fails with ERROR_MORE_DATA and
        // leaves 276 there.
        const DWORD room = *pcbStructInfo;
        *pcbStructInfo = static_cast<DWORD>(blob.size());
        if (!pvStructInfo)
            return TRUE;
        if (room < blob.size())
            return Fail<BOOL>(ERROR_MORE_DATA, FALSE);
        std::memcpy(pvStructInfo, blob.data(), blob.size());
        return TRUE;
    });
}

// The provider carries no state; the other calls only test that its handle is not null. Container,
// provider name and flags have no effect.
BOOL CryptAcquireContextW(
    HCRYPTPROV* phProv, const char16_t*, const char16_t*, DWORD dwProvType, DWORD)
{
    if (!phProv || dwProvType != PROV_RSA_FULL)
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    return Guarded<BOOL>(FALSE, [&] {
        *phProv = new CryptProvImpl;
        return TRUE;
    });
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD)
{
    delete hProv;
    return TRUE;
}

BOOL CryptCreateHash(HCRYPTPROV hProv, DWORD Algid, HCRYPTKEY, DWORD, HCRYPTHASH* phHash)
{
    if (!hProv || !phHash)
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    if (Algid != CALG_SHA1)
        return Fail<BOOL>(NTE_BAD_ALGID, FALSE);
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto hash = std::make_unique<CryptHashImpl>();
        // The digest context is allocated by the member initializer, which cannot report failure
        // itself, so a null is caught here.
        if (!hash->digest || EVP_DigestInit_ex(hash->digest.get(), EVP_sha1(), nullptr) != 1)
            throw std::bad_alloc();
        *phHash = hash.release();
        return TRUE;
    });
}

// May be called repeatedly, each call adding to the same running digest. A null pointer is
// accepted when the length is zero.
BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD)
{
    if (!hHash || (!pbData && dwDataLen))
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    return EVP_DigestUpdate(hHash->digest.get(), pbData, dwDataLen) == 1
        ? TRUE
        : Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
}

BOOL CryptDestroyHash(HCRYPTHASH hHash)
{
    delete hHash;
    return TRUE;
}

// The key handle is independent of the blob and of the provider once made. *phKey is written only
// on success.
BOOL CryptImportKey(
    HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY, DWORD, HCRYPTKEY* phKey)
{
    if (!hProv || !pbData || !phKey)
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        PkeyPtr key = KeyFromBlob(pbData, dwDataLen);
        if (!key)
            return Fail<BOOL>(NTE_BAD_KEY, FALSE);
        auto impl = std::make_unique<CryptKeyImpl>();
        impl->key = std::move(key);
        *phKey = impl.release();
        return TRUE;
    });
}

BOOL CryptDestroyKey(HCRYPTKEY hKey)
{
    delete hKey;
    return TRUE;
}

// Compares the signature with the digest of the data added so far. Both outcomes leave the hash
// and the key usable, so another signature can be checked against them.
BOOL CryptVerifySignatureW(HCRYPTHASH hHash, const BYTE* pbSignature, DWORD dwSigLen,
    HCRYPTKEY hPubKey, const char16_t*, DWORD)
{
    if (!hHash || !hPubKey || !pbSignature)
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        // The hash stays open for more data: the digest is taken from a copy.
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> copy(
            EVP_MD_CTX_new(), EVP_MD_CTX_free);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestBytes = 0;
        if (!copy || EVP_MD_CTX_copy_ex(copy.get(), hHash->digest.get()) != 1
            || EVP_DigestFinal_ex(copy.get(), digest, &digestBytes) != 1)
            throw std::bad_alloc();
        // Copied because the caller's bytes are const, then reversed because libcrypto expects the
        // most significant byte first.
        std::vector<BYTE> signature(pbSignature, pbSignature + dwSigLen);
        std::reverse(signature.begin(), signature.end());
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new(hPubKey->key.get(), nullptr), EVP_PKEY_CTX_free);
        // Naming SHA-1 makes the verifier also check the algorithm identifier inside the PKCS #1
        // v1.5 padding, not just the digest bytes.
        if (!context || EVP_PKEY_verify_init(context.get()) <= 0
            || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0
            || EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha1()) <= 0)
            return Fail<BOOL>(NTE_BAD_KEY, FALSE);
        // Zero and negative results are treated alike, so a signature of the wrong length also
        // ends as NTE_BAD_SIGNATURE.
        if (EVP_PKEY_verify(context.get(), signature.data(), signature.size(), digest, digestBytes)
            != 1)
            return Fail<BOOL>(NTE_BAD_SIGNATURE, FALSE);
        return TRUE;
    });
}
