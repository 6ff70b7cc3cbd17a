/*
 * Builds two P-256 keys and two X.509 certificates in memory on construction and frees them on
 * destruction. One routine makes both certificates: the first signs itself, and the second takes
 * its issuer name and signature from the first. Only the authority's certificate is written to
 * disk, as PEM, with no key beside it.
 */
#pragma once
// A certificate authority made for one test and a server certificate it signs for 127.0.0.1, for
// cpp-httplib's TLS server on the loopback.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

namespace base_test {

struct TestPki {
    // Members initialise in declaration order, and the certificates read the keys and ca, so these
    // four must keep their order.
    EVP_PKEY* ca_key = EVP_EC_gen("P-256");
    EVP_PKEY* server_key = EVP_EC_gen("P-256");
    X509* ca = make(ca_key, "Vyre Test Authority", nullptr, ca_key, true);
    X509* server = make(server_key, "127.0.0.1", ca, ca_key, false);

    TestPki() = default;
    // The object owns raw pointers, so a copy would free them a second time.
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;
    ~TestPki() {
        X509_free(server);
        X509_free(ca);
        EVP_PKEY_free(server_key);
        EVP_PKEY_free(ca_key);
    }
    void write_ca(const std::filesystem::path& path) const {
        FILE* f = std::fopen(path.c_str(), "w");
        PEM_write_X509(f, ca);
        std::fclose(f);
    }

    static X509* make(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key,
                      bool is_ca) {
        // Shared by all calls and atomic, so certificates made in one process get distinct serials
        // even across threads.
        static std::atomic<long> serial{1};
        X509* x = X509_new();
        // The field counts from zero: 2 means version 3, which extensions require.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
        // Valid from one hour back to one day ahead, in seconds around the present.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
        // Without an issuer the certificate names itself, which makes it self-signed.
        X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
        X509V3_CTX ctx;
        X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
        auto add = [&](int nid, const char* value) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            // X509_add_ext stores a copy, so the original is still ours to free.
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        };
        add(NID_basic_constraints, is_ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
        add(NID_key_usage, is_ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
        if (!is_ca) {
            // Clients that connect by IP address match it against this entry.
            add(NID_subject_alt_name, "IP:127.0.0.1");
            add(NID_ext_key_usage, "serverAuth");
        }
        // The signature covers all the fields set above, so signing comes last.
        X509_sign(x, issuer_key, EVP_sha256());
        return x;
    }
};

}  // namespace base_test
