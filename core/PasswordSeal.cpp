/*
 * Seals a password with AES-256-GCM and opens it again, using the text form "P1:" followed by
 * base64 of nonce, ciphertext and tag. Sealing turns the password into UTF-16LE bytes, draws a
 * random nonce, runs SetUp and the cipher, appends the tag and base64-encodes the result. Opening
 * checks the marker, decodes the base64 strictly, splits off nonce and tag, and lets the tag check
 * in EVP_DecryptFinal_ex reject a wrong key or altered bytes. Both sides feed the same associated
 * data through SetUp, so they only agree when it matches. Clear-text buffers live in SecretBytes,
 * so they are wiped on every return path.
 */
#include "core/PasswordSeal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <string_view>

namespace {

// IsSealedPassword tests for this prefix, and its length is skipped before the base64 is decoded.
constexpr std::u16string_view kMarker = u"P1:";
// Binds a sealed value to its use: a value sealed for something else under the
// same key does not open as a password.
constexpr std::string_view kAssociatedData = "ostrel stored password 1";
// SetUp sets this nonce length explicitly, and OpenSealedPassword takes the nonce from the first
// 12 decoded bytes.
constexpr int kNonceBytes = 12;
// The full-length GCM tag is kept as the last 16 bytes, so together with the nonce a sealed value
// is never shorter than 28 bytes.
constexpr int kTagBytes = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Wipes the clear text it held when it goes.
struct SecretBytes {
    std::string bytes;
    // Runs on every return, early ones included, so a failed seal or open leaves no clear text in
    // this buffer.
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Low byte first: u'é' (0x00E9) becomes E9 00, so a password of n UTF-16 units seals 2n bytes.
std::string ToUtf16Le(const std::u16string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

std::u16string FromUtf16Le(const std::string& bytes) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // The condition i + 1 < size drops an odd last byte; OpenSealedPassword rejects odd lengths
    // before this is reached.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8));
    return out;
}

bool IsBase64Char(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'/';
}

// Strict: the length must be a multiple of 4, and '=' may stand only as the last one or two
// characters. Anything else gives nullopt, including any character beyond ASCII, which is caught
// before the narrowing cast below.
std::optional<std::string> DecodeBase64(std::u16string_view text) {
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == u'=')
        ++padding;
    std::string ascii;
    ascii.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const bool inPadding = i >= text.size() - padding;
        if (!(inPadding ? text[i] == u'=' : IsBase64Char(text[i])))
            return std::nullopt;
        ascii.push_back(static_cast<char>(text[i]));
    }
    std::string out(ascii.size() / 4 * 3, '\0');
    // EVP_DecodeBlock writes 3 bytes for every 4 characters, padding included, so "QUI=" yields 3
    // bytes; the resize below then drops the 1 padding byte to leave 2.
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(ascii.data()),
                                  static_cast<int>(ascii.size()));
    if (n < 0 || static_cast<size_t>(n) != out.size())
        return std::nullopt;
    out.resize(out.size() - padding);
    return out;
}

std::u16string EncodeBase64(const std::string& bytes) {
    // The +1 holds the NUL that EVP_EncodeBlock writes after the text; 32 bytes take 4*11 = 44
    // characters, and n does not count the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    return std::u16string(out.begin(), out.begin() + n);
}

// The cipher is chosen first, then the nonce length, then key and nonce, because the IV length
// must be set before the nonce is given. The last step feeds the associated data with a null
// output buffer; sealing and opening must pass identical data or the tag check fails.
bool SetUp(EVP_CIPHER_CTX* ctx, bool encrypt, const PasswordKey& key, const unsigned char* nonce) {
    auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    int outLen = 0;
    return init(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
           init(ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
           (encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate)(
               ctx, nullptr, &outLen,
               reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
               static_cast<int>(kAssociatedData.size())) == 1;
}

} // namespace

bool IsSealedPassword(const std::u16string& stored) {
    return stored.starts_with(kMarker);
}

std::u16string SealPassword(const PasswordKey& key, const std::u16string& clear) {
    SecretBytes plain{ToUtf16Le(clear)};
    unsigned char nonce[kNonceBytes];
    if (RAND_bytes(nonce, kNonceBytes) != 1)
        return {};
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || !SetUp(ctx.get(), true, key, nonce))
        return {};

    std::string sealed(reinterpret_cast<const char*>(nonce), kNonceBytes);
    // GCM ciphertext is as long as the clear text, so the layout is nonce, then ciphertext, then
    // the 16-byte tag written at out plus the clear length.
    sealed.resize(kNonceBytes + plain.bytes.size() + kTagBytes);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data()) + kNonceBytes;
    int len = 0;
    int finalLen = 0;
    if (EVP_EncryptUpdate(ctx.get(), out, &len,
                          reinterpret_cast<const unsigned char*>(plain.bytes.data()),
                          static_cast<int>(plain.bytes.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + len, &finalLen) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out + plain.bytes.size()) !=
            1)
        return {};
    return std::u16string(kMarker) + EncodeBase64(sealed);
}

std::optional<std::u16string> OpenSealedPassword(const PasswordKey& key,
                                                 const std::u16string& stored) {
    if (!IsSealedPassword(stored))
        return std::nullopt;
    auto sealed = DecodeBase64(std::u16string_view(stored).substr(kMarker.size()));
    // Anything shorter than nonce plus tag cannot be a sealed value; exactly 28 bytes means an
    // empty ciphertext.
    if (!sealed || sealed->size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed->data());
    const size_t cipherBytes = sealed->size() - kNonceBytes - kTagBytes;
    const unsigned char* cipher = nonce + kNonceBytes;
    // A mutable copy, because EVP_CIPHER_CTX_ctrl takes a non-const pointer.
    std::string tag = sealed->substr(kNonceBytes + cipherBytes);

    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || !SetUp(ctx.get(), false, key, nonce))
        return std::nullopt;
    SecretBytes plain{std::string(cipherBytes, '\0')};
    int len = 0;
    int finalLen = 0;
    // The tag must be set before EVP_DecryptFinal_ex, which does the check and fails on a wrong
    // key, different associated data or any altered byte; whatever clear text was written so far
    // is then wiped along with plain.
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.bytes.data()), &len,
                          cipher, static_cast<int>(cipherBytes)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.bytes.data()) + len,
                            &finalLen) != 1)
        return std::nullopt;
    // UTF-16LE needs whole pairs of bytes.
    if (plain.bytes.size() % 2 != 0)
        return std::nullopt;
    return FromUtf16Le(plain.bytes);
}
