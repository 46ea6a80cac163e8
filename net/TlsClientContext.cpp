#include "net/TlsClientContext.h"

#include <map>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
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

SSL_CTX* MakeContext(const std::string& caFile, std::string& error) {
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
    if (SSL_CTX_set_default_verify_paths(ctx) != 1)
        ERR_clear_error();
    if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1) {
        ERR_clear_error();
        SSL_CTX_free(ctx);
        error = "can't load CA file " + caFile;
        return nullptr;
    }
    return ctx;
}

std::mutex contextsMutex;
// Never freed: connections may still hold them while the process ends, and
// OpenSSL cleans itself up at exit.
std::map<std::string, SSL_CTX*>* contexts = nullptr;

} // namespace

SSL_CTX* AcquireTlsClientContext(const std::string& caFile, std::string& error) {
    const std::string key = SettingKey(caFile);
    std::lock_guard lock(contextsMutex);
    if (!contexts)
        contexts = new std::map<std::string, SSL_CTX*>;
    auto found = contexts->find(key);
    if (found == contexts->end()) {
        SSL_CTX* ctx = MakeContext(caFile, error);
        if (!ctx)
            return nullptr;
        found = contexts->emplace(key, ctx).first;
    }
    SSL_CTX_up_ref(found->second);
    return found->second;
}
