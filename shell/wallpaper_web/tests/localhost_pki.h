#pragma once
// The test authority of base_test::TestPki with a server certificate for the name localhost, for
// the rules that want https on a service's own domain.
#include "base/tests/test_pki.h"

namespace wallpaper_test {

struct LocalhostPki : base_test::TestPki {
    X509* localhost = X509_dup(server);
    LocalhostPki() {
        X509_NAME* name = X509_NAME_new();
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_subject_name(localhost, name);
        X509_NAME_free(name);
        const int at = X509_get_ext_by_NID(localhost, NID_subject_alt_name, -1);
        X509_EXTENSION_free(X509_delete_ext(localhost, at));
        X509V3_CTX ctx;
        X509V3_set_ctx(&ctx, ca, localhost, nullptr, nullptr, 0);
        X509_EXTENSION* ext =
            X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        X509_add_ext(localhost, ext, -1);
        X509_EXTENSION_free(ext);
        X509_sign(localhost, ca_key, EVP_sha256());
    }
    ~LocalhostPki() { X509_free(localhost); }
};

}  // namespace wallpaper_test
