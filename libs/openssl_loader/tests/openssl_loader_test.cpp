/*
 * Checks that the loader keeps libcrypto and libssl out of the process until one of their
 * functions is first called. loaded probes whether a library is mapped, sha256_hex drives the
 * forwarded digest functions, and the single test checks which libraries are present after the
 * first hash and after the first TLS context.
 */
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

bool loaded(const char* library) {
  // RTLD_NOLOAD gives a handle only for a library already mapped and never loads one, so the probe
  // cannot make its own check true; dlclose returns the reference this call took.
  void* handle = ::dlopen(library, RTLD_NOLOAD | RTLD_LAZY);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

std::string sha256_hex(const std::string& text) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Any failing step returns "failed", which no 64-digit hex digest equals, so the expectation
  // fails rather than reading an unfilled buffer.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1)
    return "failed";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return "failed";
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

TEST(OpensslLoader, EachLibraryIsLoadedByTheFirstCallOfOneOfItsFunctions) {
  // The test program links the loader like the servers do: neither library is among its start-up
  // libraries.
  ASSERT_FALSE(loaded("libcrypto.so.3")) << "libcrypto is linked directly: a function is missing from the loader";
  ASSERT_FALSE(loaded("libssl.so.3")) << "libssl is linked directly: a function is missing from the loader";

  // Hashing needs libcrypto alone.
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(loaded("libcrypto.so.3"));
  EXPECT_FALSE(loaded("libssl.so.3"));

  // A TLS client context loads libssl, and its settings reach it.
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(loaded("libssl.so.3"));
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  std::unique_ptr<SSL, decltype(&SSL_free)> connection(SSL_new(context.get()), SSL_free);
  ASSERT_NE(connection, nullptr);
  // SSL_new takes its verify mode from the context, so reading SSL_VERIFY_PEER back shows the
  // earlier setting went through the forwarded call.
  EXPECT_EQ(SSL_get_verify_mode(connection.get()), SSL_VERIFY_PEER);
  EXPECT_EQ(SSL_get_shutdown(connection.get()), 0);
}

}  // namespace
