// The OpenSSL functions the programs call, defined here so that the programs do not link libssl and
// libcrypto: only TLS (wss:// WebSocket connections) and hashing need them, and mapped at start-up
// they took a fifth of a server's resident memory before its first answer. Each library is loaded
// with dlopen the first time one of its functions is called, and each function forwards to the
// library's own with the same arguments. libcurl, loaded on first use as well, brings the same two
// libraries along for HTTPS; the process then holds one copy of each.
//
// When a library or a function cannot be found, the failure is logged once and the call gives the
// null value of its result (a null pointer, 0), which OpenSSL's callers treat as a failed call.
//
// An OpenSSL function used elsewhere in the programs and missing here makes the linker take the
// library again at start-up (the start benchmark shows it in its count of libraries); add it here.
// The signatures are checked against OpenSSL's own declarations by the compiler.
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "vexa/dynamic_library.hpp"

namespace {

constexpr std::string_view kTarget = "vexa::openssl";

// Each library, loaded on first use (once, also when several threads ask at the same time).
void* libcrypto() {
  static void* const library = vexa::dynamic_library::open("libcrypto.so.3", kTarget);
  return library;
}

void* libssl() {
  static void* const library = vexa::dynamic_library::open("libssl.so.3", kTarget);
  return library;
}

}  // namespace

// One forwarding definition: the library, the result type, the name, the parameters and the
// arguments passed on.
#define VEXA_OPENSSL_FORWARD(library, result, name, parameters, arguments) \
  VEXA_DYNAMIC_FORWARD(library, kTarget, "OpenSSL", (void)0, result, name, parameters, arguments)

// libcrypto: buffers, errors, digests, certificate checks.
VEXA_OPENSSL_FORWARD(libcrypto, long, BIO_ctrl, (BIO * b, int cmd, long larg, void* parg), (b, cmd, larg, parg))
VEXA_OPENSSL_FORWARD(libcrypto, size_t, BIO_ctrl_pending, (BIO * b), (b))
VEXA_OPENSSL_FORWARD(libcrypto, int, BIO_free, (BIO * b), (b))
VEXA_OPENSSL_FORWARD(libcrypto, int, BIO_new_bio_pair, (BIO * *bio1, size_t size1, BIO** bio2, size_t size2),
                     (bio1, size1, bio2, size2))
VEXA_OPENSSL_FORWARD(libcrypto, int, BIO_read, (BIO * b, void* data, int length), (b, data, length))
VEXA_OPENSSL_FORWARD(libcrypto, int, BIO_write, (BIO * b, const void* data, int length), (b, data, length))
VEXA_OPENSSL_FORWARD(libcrypto, void, CRYPTO_free, (void* pointer, const char* file, int line), (pointer, file, line))
VEXA_OPENSSL_FORWARD(libcrypto, void, ERR_clear_error, (void), ())
VEXA_OPENSSL_FORWARD(libcrypto, unsigned long, ERR_get_error, (void), ())
VEXA_OPENSSL_FORWARD(libcrypto, const char*, ERR_lib_error_string, (unsigned long e), (e))
VEXA_OPENSSL_FORWARD(libcrypto, const char*, ERR_reason_error_string, (unsigned long e), (e))
VEXA_OPENSSL_FORWARD(libcrypto, int, EVP_DigestFinal_ex, (EVP_MD_CTX * context, unsigned char* digest, unsigned int* size),
                     (context, digest, size))
VEXA_OPENSSL_FORWARD(libcrypto, int, EVP_DigestInit_ex, (EVP_MD_CTX * context, const EVP_MD* type, ENGINE* engine),
                     (context, type, engine))
VEXA_OPENSSL_FORWARD(libcrypto, int, EVP_DigestUpdate, (EVP_MD_CTX * context, const void* data, size_t count),
                     (context, data, count))
VEXA_OPENSSL_FORWARD(libcrypto, void, EVP_MD_CTX_free, (EVP_MD_CTX * context), (context))
VEXA_OPENSSL_FORWARD(libcrypto, EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
VEXA_OPENSSL_FORWARD(libcrypto, const EVP_MD*, EVP_sha256, (void), ())
VEXA_OPENSSL_FORWARD(libcrypto, X509*, X509_STORE_CTX_get_current_cert, (const X509_STORE_CTX* context), (context))
VEXA_OPENSSL_FORWARD(libcrypto, int, X509_STORE_CTX_get_error_depth, (const X509_STORE_CTX* context), (context))
VEXA_OPENSSL_FORWARD(libcrypto, void*, X509_STORE_CTX_get_ex_data, (const X509_STORE_CTX* context, int index),
                     (context, index))
VEXA_OPENSSL_FORWARD(libcrypto, int, X509_check_host,
                     (X509 * certificate, const char* name, size_t length, unsigned int flags, char** peer_name),
                     (certificate, name, length, flags, peer_name))
VEXA_OPENSSL_FORWARD(libcrypto, int, X509_check_ip_asc, (X509 * certificate, const char* address, unsigned int flags),
                     (certificate, address, flags))

// libssl: contexts, connections, methods.
VEXA_OPENSSL_FORWARD(libssl, long, SSL_CTX_ctrl, (SSL_CTX * context, int cmd, long larg, void* parg),
                     (context, cmd, larg, parg))
VEXA_OPENSSL_FORWARD(libssl, void, SSL_CTX_free, (SSL_CTX * context), (context))
VEXA_OPENSSL_FORWARD(libssl, void*, SSL_CTX_get_default_passwd_cb_userdata, (SSL_CTX * context), (context))
VEXA_OPENSSL_FORWARD(libssl, void*, SSL_CTX_get_ex_data, (const SSL_CTX* context, int index), (context, index))
VEXA_OPENSSL_FORWARD(libssl, SSL_verify_cb, SSL_CTX_get_verify_callback, (const SSL_CTX* context), (context))
VEXA_OPENSSL_FORWARD(libssl, int, SSL_CTX_load_verify_locations, (SSL_CTX * context, const char* file, const char* path),
                     (context, file, path))
VEXA_OPENSSL_FORWARD(libssl, SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* method), (method))
VEXA_OPENSSL_FORWARD(libssl, void, SSL_CTX_set_default_passwd_cb_userdata, (SSL_CTX * context, void* data),
                     (context, data))
VEXA_OPENSSL_FORWARD(libssl, int, SSL_CTX_set_default_verify_paths, (SSL_CTX * context), (context))
VEXA_OPENSSL_FORWARD(libssl, int, SSL_CTX_set_ex_data, (SSL_CTX * context, int index, void* data),
                     (context, index, data))
VEXA_OPENSSL_FORWARD(libssl, uint64_t, SSL_CTX_set_options, (SSL_CTX * context, uint64_t options), (context, options))
VEXA_OPENSSL_FORWARD(libssl, void, SSL_CTX_set_verify, (SSL_CTX * context, int mode, SSL_verify_cb callback),
                     (context, mode, callback))
VEXA_OPENSSL_FORWARD(libssl, int, SSL_accept, (SSL * ssl), (ssl))
VEXA_OPENSSL_FORWARD(libssl, int, SSL_connect, (SSL * ssl), (ssl))
VEXA_OPENSSL_FORWARD(libssl, long, SSL_ctrl, (SSL * ssl, int cmd, long larg, void* parg), (ssl, cmd, larg, parg))
VEXA_OPENSSL_FORWARD(libssl, void, SSL_free, (SSL * ssl), (ssl))
VEXA_OPENSSL_FORWARD(libssl, int, SSL_get_error, (const SSL* ssl, int code), (ssl, code))
VEXA_OPENSSL_FORWARD(libssl, void*, SSL_get_ex_data, (const SSL* ssl, int index), (ssl, index))
VEXA_OPENSSL_FORWARD(libssl, int, SSL_get_ex_data_X509_STORE_CTX_idx, (void), ())
VEXA_OPENSSL_FORWARD(libssl, int, SSL_get_shutdown, (const SSL* ssl), (ssl))
VEXA_OPENSSL_FORWARD(libssl, int, SSL_get_verify_mode, (const SSL* ssl), (ssl))
VEXA_OPENSSL_FORWARD(libssl, SSL*, SSL_new, (SSL_CTX * context), (context))
VEXA_OPENSSL_FORWARD(libssl, int, SSL_read, (SSL * ssl, void* buffer, int size), (ssl, buffer, size))
VEXA_OPENSSL_FORWARD(libssl, void, SSL_set_bio, (SSL * ssl, BIO* read, BIO* write), (ssl, read, write))
VEXA_OPENSSL_FORWARD(libssl, int, SSL_set_ex_data, (SSL * ssl, int index, void* data), (ssl, index, data))
VEXA_OPENSSL_FORWARD(libssl, void, SSL_set_verify, (SSL * ssl, int mode, SSL_verify_cb callback), (ssl, mode, callback))
VEXA_OPENSSL_FORWARD(libssl, int, SSL_shutdown, (SSL * ssl), (ssl))
VEXA_OPENSSL_FORWARD(libssl, int, SSL_write, (SSL * ssl, const void* buffer, int size), (ssl, buffer, size))
VEXA_OPENSSL_FORWARD(libssl, const SSL_METHOD*, TLS_client_method, (void), ())
VEXA_OPENSSL_FORWARD(libssl, const SSL_METHOD*, TLS_method, (void), ())
VEXA_OPENSSL_FORWARD(libssl, const SSL_METHOD*, TLS_server_method, (void), ())
