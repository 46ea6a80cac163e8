#include "net/QuietSocketBio.h"

#include <cerrno>
#include <openssl/bio.h>
#include <sys/socket.h>

namespace {

// Does what the socket BIO's own write does, but with send() and
// MSG_NOSIGNAL in place of write().
int QuietWrite(BIO* bio, const char* data, int length) {
    if (length <= 0)
        return 0;
    const int fd = static_cast<int>(BIO_get_fd(bio, nullptr));
    errno = 0;
    const ssize_t sent = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    BIO_clear_retry_flags(bio);
    if (sent <= 0 && BIO_sock_should_retry(static_cast<int>(sent)))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

const BIO_METHOD* QuietSocketMethod() {
    // Built once and never freed: every BIO made from it may outlive any
    // owner we could give it.
    static BIO_METHOD* const method = [] {
        const BIO_METHOD* socket = BIO_s_socket();
        BIO_METHOD* m =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                         "socket without SIGPIPE");
        if (!m)
            return m;
        BIO_meth_set_write(m, QuietWrite);
        BIO_meth_set_read(m, BIO_meth_get_read(socket));
        BIO_meth_set_puts(m, BIO_meth_get_puts(socket));
        BIO_meth_set_gets(m, BIO_meth_get_gets(socket));
        BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(socket));
        BIO_meth_set_create(m, BIO_meth_get_create(socket));
        BIO_meth_set_destroy(m, BIO_meth_get_destroy(socket));
        return m;
    }();
    return method;
}

} // namespace

BIO* NewQuietSocketBio(int fd) {
    const BIO_METHOD* method = QuietSocketMethod();
    if (!method)
        return nullptr;
    BIO* bio = BIO_new(method);
    if (bio)
        BIO_set_fd(bio, fd, BIO_NOCLOSE);
    return bio;
}
