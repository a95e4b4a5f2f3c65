// Trusts the local feed server's authority for the run: WinHTTP verifies against the system's root
// store only, so the test authority is added there before any test and removed afterwards.

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tests/update/LocalFeedServer.h"

namespace {

HCERTSTORE openRootStore() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
}

class TestAuthority final : public ::testing::Environment {
public:
    void SetUp() override {
        std::string path = tovin::updates::testing::environment("TOVIN_TEST_FEED_AUTHORITY_DER");
        if (path.empty()) return;
        std::ifstream file(tovin::updates::testing::hostPath(path), std::ios::binary);
        der_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        ASSERT_FALSE(der_.empty()) << "cannot read " << path;
        HCERTSTORE store = openRootStore();
        ASSERT_NE(store, nullptr);
        bool added =
            CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der_.data(), static_cast<DWORD>(der_.size()),
                                             CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        // Closing writes the store back, where the verification opens it afresh.
        CertCloseStore(store, 0);
        ASSERT_TRUE(added);
    }

    void TearDown() override {
        if (der_.empty()) return;
        PCCERT_CONTEXT ours =
            CertCreateCertificateContext(X509_ASN_ENCODING, der_.data(), static_cast<DWORD>(der_.size()));
        HCERTSTORE store = openRootStore();
        if (ours && store) {
            PCCERT_CONTEXT found =
                CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, ours, nullptr);
            if (found) CertDeleteCertificateFromStore(found); // also frees `found`
        }
        if (store) CertCloseStore(store, 0);
        if (ours) CertFreeCertificateContext(ours);
    }

private:
    std::vector<BYTE> der_;
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new TestAuthority);

} // namespace
