#include "net/TlsClientContext.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <string_view>
#include <sys/stat.h>

namespace {

std::string SslErrorText() {
    std::string text;
    for (int i = 0; i < 8; ++i) {
        const unsigned long e = ERR_get_error();
        if (e == 0)
            break;
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty())
            text += "; ";
        text += buf;
    }
    ERR_clear_error();
    return text.empty() ? std::string("TLS error") : text;
}

// The CA file as it is on disk now: a changed file is another setting.
std::string SettingKey(const std::string& caFile) {
    if (caFile.empty())
        return {};
    struct stat st {};
    if (stat(caFile.c_str(), &st) != 0)
        return caFile;
    return caFile + '\n' + std::to_string(st.st_mtim.tv_sec) + '.' +
           std::to_string(st.st_mtim.tv_nsec) + '\n' + std::to_string(st.st_size) + '\n' +
           std::to_string(st.st_ino);
}

// OpenSSL's default trust is the system's bundle file, every certificate of
// it parsed at once (about 140: 20-40 ms and 1.4 MB that the shared context
// keeps for the life of the process), plus its hashed folder, whose files are
// read one at a time as a chain needs them. Where the distribution keeps
// that folder (c_rehash and update-ca-certificates make it from the same
// certificates as the bundle), the folder alone is trusted.
bool UseSystemTrust(SSL_CTX* ctx, const std::string& systemFolder) {
    if (!systemFolder.empty() && IsHashedCertFolder(systemFolder))
        return SSL_CTX_load_verify_dir(ctx, systemFolder.c_str()) == 1;
    return SSL_CTX_set_default_verify_paths(ctx) == 1;
}

// The system's hashed folder; none (OpenSSL's default trust) when the
// environment names a bundle or folder of its own, as OpenSSL would use it.
std::string SystemCertFolder() {
    if (std::getenv(X509_get_default_cert_file_env()) ||
        std::getenv(X509_get_default_cert_dir_env()))
        return {};
    return X509_get_default_cert_dir();
}

std::mutex contextsMutex;
// Never freed: connections may still hold them while the process ends, and
// OpenSSL cleans itself up at exit.
std::map<std::string, SSL_CTX*>* contexts = nullptr;

} // namespace

bool IsHashedCertFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        // A subject hash: eight hexadecimal digits, a dot and a number.
        const std::string_view name(entry->d_name);
        if (name.size() >= 10 && name[8] == '.' &&
            std::all_of(name.begin(), name.begin() + 8,
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }) &&
            std::all_of(name.begin() + 9, name.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

SSL_CTX* NewTlsClientContext(const std::string& caFile, const std::string& systemFolder,
                             std::string& error) {
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        error = SslErrorText();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // A line protocol ends its data with its own terminator, so an EOF without
    // close-notify is just a closed connection.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (!UseSystemTrust(ctx, systemFolder))
        ERR_clear_error();
    if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1) {
        ERR_clear_error();
        SSL_CTX_free(ctx);
        error = "can't load CA file " + caFile;
        return nullptr;
    }
    return ctx;
}

SSL_CTX* AcquireTlsClientContext(const std::string& caFile, std::string& error) {
    const std::string key = SettingKey(caFile);
    std::lock_guard lock(contextsMutex);
    if (!contexts)
        contexts = new std::map<std::string, SSL_CTX*>;
    auto found = contexts->find(key);
    if (found == contexts->end()) {
        SSL_CTX* ctx = NewTlsClientContext(caFile, SystemCertFolder(), error);
        if (!ctx)
            return nullptr;
        found = contexts->emplace(key, ctx).first;
    }
    SSL_CTX_up_ref(found->second);
    return found->second;
}
