// Passive authentication and the document signer checks over EF.SODs made in
// the test: a CSCA issues the document signers, the CSCA reaches the library
// in a signed trust-store container, and the chip's data groups are hashed
// against EF.SOD.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "auth_fixtures.h"
#include "chip_reading/Authentication/uNormalAuthenticator.h"
#include "chip_reading/icao/ICAOSODFile.h"
#include "chip_reading/tlv/chip_data_error.h"
#include "platform/app_folders.h"
#include "platform/registry_store.h"
#include "tests/chip_reading/support/files_fixtures.h"
#include "tests/chip_reading/support/test_pki.h"

using namespace sorvane;
using authtest::Bytes;

namespace {

using Reason = TAuthenticationReason;

constexpr const char* kSha1 = "1.3.14.3.2.26";
constexpr const char* kSha256 = "2.16.840.1.101.3.4.2.1";
constexpr const char* kSha512 = "2.16.840.1.101.3.4.2.3";
constexpr const char* kMd5 = "1.2.840.113549.2.5";

// A state and reason pair that expectStatus compares field by field against one
// TAuthenticationStatus.
struct Expect {
    TAuthenticationState state;
    Reason reason;
};

// Reads the whole file as bytes, so the PEM-copy checks compare exact file contents, line endings
// included.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every key and certificate the tests use, built once and shared through pki(). Members initialise
// in declaration order, so cscaKey and csca must stay above dsEc and dsRsa: issue() signs with
// them.
struct Pki {
    testpki::KeyPtr cscaKey = testpki::makeEcKey("brainpoolP256r1", true);  // explicit curve, as many CSCAs
    // The CSCA is self-signed: it has no issuer certificate and no issuer key.
    testpki::CertPtr csca = testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Test,CN=Test CSCA").ca(),
                                                     cscaKey.get(), nullptr, nullptr);
    testpki::KeyPtr otherCscaKey = testpki::makeEcKey();
    testpki::CertPtr otherCsca = testpki::makeCertificate(
        testpki::CertTemplate("C=UT,O=Other,CN=Other CSCA").ca(), otherCscaKey.get(), nullptr, nullptr);
    testpki::KeyPtr dsEcKey = testpki::makeEcKey("brainpoolP256r1");
    // issue() reads csca and cscaKey, which are already built at this point because they are
    // declared earlier.
    testpki::CertPtr dsEc = issue("CN=Test DS EC", 2, dsEcKey.get());
    testpki::KeyPtr dsRsaKey = testpki::makeRsaKey(2048);
    testpki::CertPtr dsRsa = issue("CN=Test DS RSA", 3, dsRsaKey.get());
    // Reuses dsEcKey but is valid from 730 to 365 days ago, so it still chains to csca while
    // having been expired for a year.
    testpki::CertPtr dsExpired = testpki::makeCertificate(
        testpki::CertTemplate("C=UT,O=Test,CN=Test DS old").withSerial(4).validDays(-730, -365),
        dsEcKey.get(), csca.get(), cscaKey.get());
    // A signer of the forger's own making, issued by a CSCA nobody trusts.
    testpki::KeyPtr rogueCscaKey = testpki::makeEcKey();
    testpki::CertPtr rogueCsca = testpki::makeCertificate(
        testpki::CertTemplate("C=UT,O=Forged,CN=Forged CSCA").ca(), rogueCscaKey.get(), nullptr, nullptr);
    testpki::KeyPtr rogueKey = testpki::makeEcKey();
    testpki::CertPtr rogue =
        testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Forged,CN=Forged DS").withSerial(9),
                                 rogueKey.get(), rogueCsca.get(), rogueCscaKey.get());
    // The RSA key behind DG15; the AAChip signs active authentication challenges with it.
    testpki::KeyPtr aaKey = testpki::makeRsaKey(1024);

    // Makes a document signer under the genuine CSCA, with the subject prefixed by C=UT,O=Test.
    testpki::CertPtr issue(const std::string& cn, long serial, EVP_PKEY* key)
    {
        return testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Test," + cn).withSerial(serial), key,
                                        csca.get(), cscaKey.get());
    }
};

// A function-local static: built on the first call and then reused by every test in the process.
Pki& pki()
{
    static Pki instance;
    return instance;
}

// Signer chooses how EF.SOD is signed, and Store chooses what trust-store file, if any, sits on
// disk for the read.
enum class Signer { DsEc, DsRsa, Expired, RogueGenuineFirst, RogueGenuineSecond, TwoSigners, ChangedContent };
enum class Store { Genuine, OtherCsca, None, WrongConstantOldPem, NotInflatable };

// One row of ChecksOverGeneratedEfSods. The rows use positional aggregate initialisation, so
// values must follow this field order. Fields left out keep these defaults: every check passes, no
// errors, both certificate titles, and active authentication passes.
struct Scenario {
    const char* name;
    const char* hashOid;
    Signer signer;
    Store store = Store::Genuine;
    bool changeDg2 = false;
    bool readNothing = false;
    bool extraDg14 = false;
    Expect pa{asPASSED, Reason::arUNKNOWN};
    Expect integrity{asPASSED, Reason::arUNKNOWN};
    Expect csca{asPASSED, Reason::arUNKNOWN};
    // The session's authErrorTypes() expected after the run, in order.
    std::vector<int32_t> errors{};
    // Expected certList titles; the first entry is compared with expectedSigner's PEM and the
    // second with the genuine CSCA's PEM.
    std::vector<std::string> certTitles{"Document Signing", "CSCA"};
    // When true, activeAuth must end PASSED; otherwise it must be NOT_EXECUTED.
    bool aaPasses = true;
};

// One read: the data groups, EF.SOD, the trust store and the chip.
struct PassiveRead {
    authtest::FakeSession session;
    // The chip answers active authentication with aaKey using RSA with SHA-1, matching the key
    // published in DG15.
    authtest::AAChip chip{pki().aaKey.get(), authtest::ChipSigning::RsaSha1};
    TAuthSettings settings;
    TTrustStoreSettings trust;
    // Owns the parsed EF.SOD; run() borrows it, and tests may swap it or its raw bytes before
    // running.
    std::unique_ptr<TICAOSODFile> sod;
    // The certificate certList[0] must match. It stays null for TwoSigners, whose row expects no
    // certificates.
    X509* expectedSigner = nullptr;

    // Builds DG1, DG2 and DG15 and hashes them with the scenario's digest. It wraps the hashes in
    // an LDS security object, signs that as the Signer says and optionally corrupts the result.
    // Then it fills the session and writes the trust store into a folder named after index, so
    // each read in a loop gets its own files.
    PassiveRead(const Scenario& s, int index)
    {
        Pki& p = pki();
        const Bytes dg1 = filetest::dg1("P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<");
        // 300 bytes of 0x42 under tag 0x75; changeDg2 later flips its last byte.
        const Bytes dg2 = filetest::tlv(0x75, Bytes(300, 0x42));
        const Bytes dg15 = filetest::tlv(0x6F, filetest::spki(p.aaKey.get()));
        std::map<int, Bytes> hashes;
        // The hashes cover each group's full TLV exactly as later stored in session.raw. Any
        // change to the raw bytes therefore shows up as a hash mismatch.
        if (const TDigestProvider* digest = digestManager().digestByOID(s.hashOid)) {
            hashes = {{1, digest->process(dg1)}, {2, digest->process(dg2)}, {15, digest->process(dg15)}};
        } else {
            // Only the length matters here, because passive authentication is expected not to run
            // for this OID.
            hashes = {{1, Bytes(16, 1)}, {2, Bytes(16, 2)}, {15, Bytes(16, 3)}};  // MD5-sized
        }
        const Bytes lds = testpki::ldsSecurityObject(s.hashOid, hashes);

        Bytes contentInfo;
        switch (s.signer) {
            case Signer::DsEc:
            case Signer::ChangedContent:
                contentInfo = testpki::signedData(lds, p.dsEc.get(), p.dsEcKey.get());
                expectedSigner = p.dsEc.get();
                break;
            case Signer::DsRsa:
                contentInfo = testpki::signedData(lds, p.dsRsa.get(), p.dsRsaKey.get());
                expectedSigner = p.dsRsa.get();
                break;
            case Signer::Expired:
                contentInfo = testpki::signedData(lds, p.dsExpired.get(), p.dsEcKey.get());
                expectedSigner = p.dsExpired.get();
                break;
            // The rogue certificate signs. With the first option the genuine dsEc is added after
            // the rogue's own certificate. With the second, the automatic signer certificate is
            // dropped and the rogue and dsEc are added in that order. Either way the set holds two
            // certificates.
            case Signer::RogueGenuineFirst:
                contentInfo = testpki::signedData(lds, p.rogue.get(), p.rogueKey.get(),
                                                  testpki::SignOptions().addCert(p.dsEc.get()));
                expectedSigner = p.rogue.get();
                break;
            case Signer::RogueGenuineSecond:
                contentInfo = testpki::signedData(
                    lds, p.rogue.get(), p.rogueKey.get(),
                    testpki::SignOptions().withoutSignerCert().addCert(p.rogue.get()).addCert(p.dsEc.get()));
                expectedSigner = p.rogue.get();
                break;
            // Two SignerInfos over the same content: the genuine dsEc and the rogue.
            case Signer::TwoSigners:
                contentInfo =
                    testpki::signedData(lds, p.dsEc.get(), p.dsEcKey.get(),
                                        testpki::SignOptions().addSigner(p.rogue.get(), p.rogueKey.get()));
                break;
        }
        // Flips the low bit of the first byte of DG1's hash inside the already-signed content. The
        // signature then no longer verifies, and the stored DG1 hash no longer matches the read
        // DG1. It throws if the bytes cannot be found, because the row would otherwise test
        // nothing.
        if (s.signer == Signer::ChangedContent) {
            const size_t at = testpki::findBytes(contentInfo, hashes.at(1));
            if (at == std::string::npos) throw std::runtime_error("hash not found in the signed content");
            contentInfo[at] ^= 0x01;
        }
        sod = TICAOSODFile::Create(testpki::efSodFile(contentInfo));

        // With readNothing, session.raw stays empty, so no group is hashed, while EF.COM below
        // still lists 1, 2 and 15.
        if (!s.readNothing) {
            session.raw = {{1, dg1}, {2, dg2}, {15, dg15}};
            // The flip happens after hashing, so the last payload byte of the read DG2 differs
            // from what EF.SOD covers.
            if (s.changeDg2) session.raw[2].back() ^= 0x01;
            // A DG14 that EF.SOD has no hash for and EF.COM does not list.
            if (s.extraDg14) session.raw[14] = filetest::tlv(0x6E, filetest::set({}));
        }
        // EF.COM lists the same groups as EF.SOD, so compareComSod passes unless a test replaces
        // this list.
        session.com = {1, 2, 15};

        const std::string folder = testpki::tempFolder() + "/read" + std::to_string(index);
        trust.containerPath = folder + "/cscamaster.vyq";
        // The container is opened with this constant; Store::WrongConstantOldPem replaces it so
        // that opening fails.
        trust.fileConstant = authtest::kTestConstant;
        trust.pemCopyPath = folder + "/BrelmSorvane/cscamaster.pem";
        std::filesystem::create_directories(folder + "/BrelmSorvane");
        const std::string cscaPem = testpki::toPem(p.csca.get());
        switch (s.store) {
            case Store::Genuine:
                // Both CSCAs, genuine first. After a passing read the PEM copy must hold exactly
                // this concatenation.
                writeContainer(cscaPem + testpki::toPem(p.otherCsca.get()));
                break;
            case Store::OtherCsca:
                writeContainer(testpki::toPem(p.otherCsca.get()));
                break;
            case Store::None:
                break;
            // Written directly instead of through writeContainer, because the container bytes are
            // altered after signedContainer builds them.
            case Store::NotInflatable: {
                // The digest holds, but the payload is no zlib stream.
                authtest::ContainerSpec spec{cscaPem};
                spec.zip = false;
                Bytes bytes = authtest::signedContainer(spec);
                bytes[15] = 'Z';  // content kind "VYQZ": the raw PEM would have to inflate
                std::ofstream(trust.containerPath, std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<std::streamsize>(bytes.size()));
                break;
            }
            // A container that cannot be opened under the changed constant, next to an existing
            // PEM copy holding the genuine CSCA. The row expects no master list and an untouched
            // copy, so the copy is never used as a trust store.
            case Store::WrongConstantOldPem:
                writeContainer(cscaPem);
                trust.fileConstant = "{00000000-0000-0000-0000-000000000000}";
                std::ofstream(trust.pemCopyPath, std::ios::binary) << cscaPem;
                break;
        }
    }

    // Packs the PEM text into a container with the ContainerSpec defaults and overwrites
    // containerPath with it.
    void writeContainer(const std::string& pem) const
    {
        const Bytes bytes = authtest::signedContainer({pem});
        std::ofstream(trust.containerPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Builds a fresh authenticator on each call over useSod, which may be null, and this read's
    // chip, session, settings and trust. Statuses land in session.results and errors in
    // session.errors; the return value is processAuth's.
    bool run(TAuthError& error, const TSodFileBase* useSod)
    {
        TNormalAuthenticator auth(useSod, chip, docICAO, session, settings, trust,
                                  authtest::countingChallenges());
        return auth.processAuth(15, error);
    }
};

void expectStatus(const TAuthenticationStatus& status, Expect expected, const char* what)
{
    // Labels the failure so it shows which of several statuses on the same scenario differed.
    SCOPED_TRACE(what);
    EXPECT_EQ(status.state, expected.state);
    EXPECT_EQ(status.reason, expected.reason);
}

}  // namespace

// Each scenario builds its own read and then checks every status, the error list, the certificate
// list, the per-group hash results and the PEM copy.
TEST(PassiveAuth, ChecksOverGeneratedEfSods)
{
    using R = Reason;
    // EF.SOD's decoder takes no hashes from a structure with more than one
    // certificate, so passive authentication has no algorithm to work with.
    const Expect noHashes{asNOT_EXECUTED, R::PA_SOD_HASTYPE_NOTSUPPORTED};
    // The positional fields after signer are: store, changeDg2, readNothing, extraDg14, pa,
    // integrity, csca, errors, certTitles, aaPasses.
    const Scenario scenarios[] = {
        {"SHA-1, RSA signer", kSha1, Signer::DsRsa},
        {"SHA-256, ECDSA signer", kSha256, Signer::DsEc},
        {"SHA-512, RSA signer", kSha512, Signer::DsRsa},
        {"SHA-512, ECDSA signer, a data group read that EF.SOD does not list", kSha512, Signer::DsEc,
         Store::Genuine, false, false, true},
        {"a changed data group",
         kSha256,
         Signer::DsEc,
         Store::Genuine,
         true,
         false,
         false,
         {asFAILED, R::PA_NOT_ALL_HASHES_MATCH}},
        {"signed content changed",
         kSha256,
         Signer::ChangedContent,
         Store::Genuine,
         false,
         false,
         false,
         {asFAILED, R::PA_NOT_ALL_HASHES_MATCH},
         {asFAILED, R::DS_MISMATCH},
         {asFAILED, R::DS_SECURITY_FAILURE},
         {},
         {}},
        // The forger signs with his own certificate and carries the genuine
        // one beside it: the certificate checked against the store is the
        // forger's, whatever the order.
        {"foreign signer, genuine certificate placed first",
         kSha256,
         Signer::RogueGenuineFirst,
         Store::Genuine,
         false,
         false,
         false,
         noHashes,
         {asPASSED, R::arUNKNOWN},
         {asFAILED, R::DS_NO_CSCA_FOUND},
         {aeEFSOdHashNotSupported},
         {"Document Signing"}},
        {"foreign signer, genuine certificate placed second",
         kSha256,
         Signer::RogueGenuineSecond,
         Store::Genuine,
         false,
         false,
         false,
         noHashes,
         {asPASSED, R::arUNKNOWN},
         {asFAILED, R::DS_NO_CSCA_FOUND},
         {aeEFSOdHashNotSupported},
         {"Document Signing"}},
        {"two signers",
         kSha256,
         Signer::TwoSigners,
         Store::Genuine,
         false,
         false,
         false,
         noHashes,
         {asFAILED, R::DS_SECURITY_FAILURE},
         {asFAILED, R::DS_SECURITY_FAILURE},
         {aeEFSOdHashNotSupported},
         {}},
        {"expired signer",
         kSha256,
         Signer::Expired,
         Store::Genuine,
         false,
         false,
         false,
         {asPASSED, R::arUNKNOWN},
         {asFAILED, R::DS_CERT_EXPIRED},
         {asFAILED, R::DS_NO_CSCA_FOUND},
         {aeDSExpired},
         {"Document Signing"}},
        {"CSCA not in the container",
         kSha256,
         Signer::DsEc,
         Store::OtherCsca,
         false,
         false,
         false,
         {asPASSED, R::arUNKNOWN},
         {asPASSED, R::arUNKNOWN},
         {asFAILED, R::DS_NO_CSCA_FOUND},
         {},
         {"Document Signing"}},
        {"no container",
         kSha256,
         Signer::DsEc,
         Store::None,
         false,
         false,
         false,
         {asPASSED, R::arUNKNOWN},
         {asPASSED, R::arUNKNOWN},
         {asNOT_EXECUTED, R::DS_CSCA_NOMASTERLIST},
         {aeNoMasterList},
         {"Document Signing"}},
        // The PEM copy of an earlier run is never a trust store.
        {"container that fails, old PEM copy present",
         kSha256,
         Signer::DsEc,
         Store::WrongConstantOldPem,
         false,
         false,
         false,
         {asPASSED, R::arUNKNOWN},
         {asPASSED, R::arUNKNOWN},
         {asNOT_EXECUTED, R::DS_CSCA_NOMASTERLIST},
         {aeNoMasterList},
         {"Document Signing"}},
        {"container whose payload does not inflate",
         kSha256,
         Signer::DsEc,
         Store::NotInflatable,
         false,
         false,
         false,
         {asPASSED, R::arUNKNOWN},
         {asPASSED, R::arUNKNOWN},
         {asNOT_EXECUTED, R::DS_CSCA_NOMASTERLIST},
         {aeNoMasterList},
         {"Document Signing"}},
        // Nothing compared is no pass.
        {"no data group read",
         kSha256,
         Signer::DsEc,
         Store::Genuine,
         false,
         true,
         false,
         {asNOT_EXECUTED, R::FILE_NOT_READ},
         {asPASSED, R::arUNKNOWN},
         {asPASSED, R::arUNKNOWN},
         {},
         {"Document Signing", "CSCA"},
         false},
    };
    // Starts at 0 so each scenario's read writes into its own folder.
    int index = 0;
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        PassiveRead read(s, index++);
        std::string oldPem;
        // Captured before the run, so the check at the end can show the run left the old copy as
        // it was.
        if (s.store == Store::WrongConstantOldPem) oldPem = readFile(read.trust.pemCopyPath);

        // Rows whose EF.SOD yields no hash algorithm expect processAuth to return false with an
        // error set. All other rows expect true and no error.
        const bool hashesKnown = s.pa.reason != R::PA_SOD_HASTYPE_NOTSUPPORTED;
        TAuthError error;
        EXPECT_EQ(read.run(error, read.sod.get()), hashesKnown);
        EXPECT_EQ(error.isError(), !hashesKnown);

        const TAuthenticationResultData& r = read.session.results;
        expectStatus(r.passiveAuth, s.pa, "passive authentication");
        expectStatus(r.sodDataIntegrity, s.integrity, "integrity");
        expectStatus(r.socCSCADSStatus, s.csca, "CSCA");
        // When no hashes are taken from EF.SOD, the comparison with EF.COM's three groups is
        // expected to fail on length.
        expectStatus(
            r.compareComSod,
            hashesKnown ? Expect{asPASSED, R::arUNKNOWN} : Expect{asFAILED, R::COMSOD_LENGTH_DIFFERS},
            "EF.COM against EF.SOD");
        EXPECT_EQ(r.activeAuth.state, s.aaPasses ? asPASSED : asNOT_EXECUTED);
        EXPECT_EQ(read.session.authErrorTypes(), s.errors);
        // Every error the session recorded must be flagged as breaking.
        for (const auto& [e, breaking] : read.session.errors) EXPECT_TRUE(breaking);

        std::vector<std::string> titles;
        for (size_t i = 0; i < r.certList.count(); ++i) titles.push_back(r.certList[i].title);
        EXPECT_EQ(titles, s.certTitles);
        // The first certificate listed must be the one actually checked against the store. For the
        // rogue rows that is the rogue certificate, whichever order the set holds.
        if (!titles.empty()) {
            EXPECT_EQ(r.certList[0].pem, testpki::toPem(read.expectedSigner));
        }
        if (titles.size() > 1) {
            EXPECT_EQ(r.certList[1].pem, testpki::toPem(pki().csca.get()));
        }

        // Per-group results exist only where hashes were compared: passing rows and the
        // changed-DG2 row. In both, DG1 still matches.
        if (s.pa.state == asPASSED || s.changeDg2) {
            EXPECT_EQ(r.passiveAuthHashes.at(2).matches(), !s.changeDg2);
            EXPECT_TRUE(r.passiveAuthHashes.at(1).matches());
        }
        if (s.extraDg14) {
            // DG14 is hashed because it was read, but EF.SOD has no stored value to compare
            // against.
            EXPECT_FALSE(r.passiveAuthHashes.at(14).wasStored());
            EXPECT_TRUE(r.passiveAuthHashes.at(14).wasCalculated());
        }
        // The verified certificates are copied out for inspection; an old copy is left alone.
        if (s.store == Store::Genuine && s.signer == Signer::DsEc && !s.readNothing) {
            // A genuine store with a passing read rewrites the copy with both CSCAs in container
            // order.
            EXPECT_EQ(readFile(read.trust.pemCopyPath),
                      testpki::toPem(pki().csca.get()) + testpki::toPem(pki().otherCsca.get()));
        }
        if (s.store == Store::WrongConstantOldPem) {
            EXPECT_EQ(readFile(read.trust.pemCopyPath), oldPem);
        }
    }
}

// Covers a null EF.SOD, an unsupported digest, every check switched off, unreadable signed data
// and an EF.SOD without certificates.
TEST(PassiveAuth, MissingInputsAndSwitchedOffChecks)
{
    using R = Reason;
    const Scenario base{"base", kSha256, Signer::DsEc};
    {
        // No EF.SOD.
        PassiveRead read(base, 100);
        TAuthError error;
        // With no EF.SOD, passiveAuth keeps its default status, and the integrity and CSCA
        // statuses stay unavailable.
        EXPECT_FALSE(read.run(error, nullptr));
        EXPECT_EQ(error.error, aeNoEFSODAvailable);
        const TAuthenticationResultData& r = read.session.results;
        EXPECT_EQ(r.passiveAuth.toString(), TAuthenticationStatus{}.toString());
        expectStatus(r.compareComSod, {asNOT_EXECUTED, R::PA_NO_EFSOD}, "COM/SOD");
        EXPECT_FALSE(r.sodDataIntegrity.isAvailable);
        EXPECT_FALSE(r.socCSCADSStatus.isAvailable);
        EXPECT_EQ(read.session.authErrorTypes(), std::vector<int32_t>{aeNoEFSODAvailable});
    }
    {
        Scenario md5 = base;
        md5.hashOid = kMd5;
        // The constructor falls back to 16-byte placeholder hashes for this OID.
        PassiveRead read(md5, 101);
        TAuthError error;
        EXPECT_FALSE(read.run(error, read.sod.get()));
        EXPECT_EQ(error.error, aeEFSOdHashNotSupported);
        expectStatus(read.session.results.passiveAuth, {asNOT_EXECUTED, R::PA_SOD_HASTYPE_NOTSUPPORTED},
                     "PA");
    }
    {
        PassiveRead read(base, 102);
        // With every flag false, each status reads DISABLED_BY_USER, and the empty chip command
        // list shows active authentication sent nothing.
        read.settings = TAuthSettings{false, false, false, false, false, false};
        TAuthError error;
        EXPECT_TRUE(read.run(error, read.sod.get()));
        const TAuthenticationResultData& r = read.session.results;
        for (const TAuthenticationStatus* status :
             {&r.activeAuth, &r.compareComSod, &r.sodDataIntegrity, &r.socCSCADSStatus, &r.passiveAuth})
            expectStatus(*status, {asNOT_EXECUTED, R::DISABLED_BY_USER}, "switched off");
        EXPECT_TRUE(read.session.errors.empty());
        EXPECT_TRUE(read.chip.commands.empty());
    }
    {
        // Signed data that cannot be read at all.
        PassiveRead read(base, 104);
        // A DER SEQUENCE holding only the INTEGER 5, with no SignedData in it. The run records
        // aeDSCantReadCerts twice and leaves the CSCA status untouched.
        read.sod->sodRawData = Bytes{0x30, 0x03, 0x02, 0x01, 0x05};
        TAuthError error;
        read.run(error, read.sod.get());
        expectStatus(read.session.results.sodDataIntegrity, {asNOT_EXECUTED, R::DS_ERROR}, "integrity");
        EXPECT_FALSE(read.session.results.socCSCADSStatus.isAvailable);  // left where it was
        EXPECT_EQ(read.session.authErrorTypes(),
                  (std::vector<int32_t>{aeDSCantReadCerts, aeDSCantReadCerts}));
    }
    {
        // EF.SOD without certificates.
        PassiveRead read(base, 103);
        // One placeholder DG1 hash; the signature is made without the signer certificate and adds
        // none, so SignedData carries no certificates.
        const Bytes lds = testpki::ldsSecurityObject(kSha256, {{1, Bytes(32, 1)}});
        read.sod = TICAOSODFile::Create(testpki::efSodFile(testpki::signedData(
            lds, pki().dsEc.get(), pki().dsEcKey.get(), testpki::SignOptions().withoutSignerCert())));
        TAuthError error;
        read.run(error, read.sod.get());
        expectStatus(read.session.results.sodDataIntegrity, {asNOT_EXECUTED, R::DS_SECURITY_FAILURE},
                     "integrity");
        expectStatus(read.session.results.socCSCADSStatus, {asNOT_EXECUTED, R::DS_SECURITY_FAILURE}, "CSCA");
        // Without a certificate EF.SOD's decoder takes no algorithm either.
        EXPECT_EQ(read.session.authErrorTypes(),
                  (std::vector<int32_t>{aeDSNoCerts, aeDSNoCerts, aeEFSOdHashNotSupported}));
    }
}

// EF.SOD lists 1, 2 and 15. Order does not matter, a list of the same length with one different
// group is a map difference, and a shorter or empty list is a length difference.
TEST(PassiveAuth, ComAgainstSodLists)
{
    using R = Reason;
    const Scenario base{"base", kSha256, Signer::DsEc};
    const struct {
        TComDGList com;
        Expect expected;
    } rows[] = {
        {{15, 2, 1}, {asPASSED, R::arUNKNOWN}},
        {{1, 2, 14}, {asFAILED, R::COMSOD_MAP_DIFFERS}},
        {{1, 2}, {asFAILED, R::COMSOD_LENGTH_DIFFERS}},
        {{}, {asFAILED, R::COMSOD_LENGTH_DIFFERS}},
    };
    // Starts at 200 so these reads' folders differ from one another.
    int index = 200;
    for (const auto& row : rows) {
        PassiveRead read(base, index++);
        read.session.com = row.com;
        TAuthError error;
        read.run(error, read.sod.get());
        expectStatus(read.session.results.compareComSod, row.expected, "COM/SOD");
    }
}

namespace {

// Sets the container constant in the chip library's settings for one test
// and leaves the settings as it found them: the test home outlives a run.
class ScopedContainerConstant {
public:
    // Records whether the key and the value existed, and the old value, before writing. If the key
    // cannot be opened, written() stays false, which the test asserts.
    explicit ScopedContainerConstant(const std::string& value)
        : hadKey_(plat::RegistryKey::keyExists(kSorvaneRegistryKey))
    {
        auto key = plat::RegistryKey::open(kSorvaneRegistryKey, true);
        if (!key) return;
        hadValue_ = key->readString(kContainerConstantValue, old_);
        written_ = key->writeString(kContainerConstantValue, value);
    }
    // If the key was absent before, the whole key is deleted. Otherwise the old value is put back,
    // or the value is removed if there was none. If the key cannot be reopened, the value is left
    // as written.
    ~ScopedContainerConstant()
    {
        if (!hadKey_) {
            plat::RegistryKey::deleteKey(kSorvaneRegistryKey);
            return;
        }
        auto key = plat::RegistryKey::open(kSorvaneRegistryKey, true);
        if (!key) return;
        if (hadValue_)
            key->writeString(kContainerConstantValue, old_);
        else
            key->deleteValue(kContainerConstantValue);
    }
    // Copying is deleted so that the restore in the destructor runs exactly once.
    ScopedContainerConstant(const ScopedContainerConstant&) = delete;
    ScopedContainerConstant& operator=(const ScopedContainerConstant&) = delete;

    bool written() const { return written_; }

private:
    bool hadKey_;
    bool hadValue_ = false;
    bool written_ = false;
    std::string old_;
};

}  // namespace

TEST(PassiveAuth, TrustStoreSettingsComeFromTheRegistryAndStandardFolders)
{
    // This first check assumes no constant is set in the registry when the test starts.
    EXPECT_TRUE(TTrustStoreSettings::standard().fileConstant.empty());  // no constant built in
    const ScopedContainerConstant constant(authtest::kTestConstant);
    ASSERT_TRUE(constant.written());
    const TTrustStoreSettings settings = TTrustStoreSettings::standard();
    EXPECT_EQ(settings.fileConstant, authtest::kTestConstant);
    // The container sits next to the executable, while the PEM copy goes under the user's data
    // home.
    EXPECT_EQ(settings.containerPath, plat::executableDir() + "/cscamaster.vyq");
    EXPECT_EQ(settings.pemCopyPath, plat::dataHome() + "/BrelmSorvane/cscamaster.pem");
}

TEST(PassiveAuth, ThePemCopyGoesPastALinkPlantedAtAFixedTemporaryName)
{
    PassiveRead read({"genuine store", kSha256, Signer::DsEc}, 100);
    const std::string victim = testpki::tempFolder() + "/victim.txt";
    std::ofstream(victim, std::ios::binary) << "keep";
    // A link at the copy's path plus ".tmp" points at another file. The run must leave that file
    // reading "keep" and still write a regular file at pemCopyPath holding both CSCAs.
    std::filesystem::create_symlink(victim, read.trust.pemCopyPath + ".tmp");
    TAuthError error;
    EXPECT_TRUE(read.run(error, read.sod.get()));
    EXPECT_EQ(readFile(victim), "keep");
    // pemCopyPath itself must not have become the link.
    EXPECT_FALSE(std::filesystem::is_symlink(read.trust.pemCopyPath));
    EXPECT_EQ(readFile(read.trust.pemCopyPath),
              testpki::toPem(pki().csca.get()) + testpki::toPem(pki().otherCsca.get()));
}

namespace {

// The authenticator with a fault put in the trust store's place.
class FaultyTrustStore : public TNormalAuthenticator {
public:
    using TNormalAuthenticator::TNormalAuthenticator;
    // Called in place of loading the store. It must be set before processAuth, because calling an
    // empty std::function throws std::bad_function_call.
    std::function<void()> fault;

protected:
    // Runs the fault and then reports failure without filling the store.
    bool loadTrustStore(TX509CertStore&) override
    {
        fault();
        return false;
    }
};

}  // namespace

// A general runtime or logic error must leave processAuth with no auth error recorded.
// ETrustStoreFileError and EChipDataError are caught and recorded as a single aeDSCantReadCerts.
TEST(PassiveAuth, AFaultOfOursIsNotReportedAsBadChipData)
{
    struct Case {
        const char* name;
        std::function<void()> fault;
        bool goesOn;  // the exception leaves the authentication
    };
    const Case cases[] = {
        {"a plain runtime error", [] { throw std::runtime_error("fault of ours"); }, true},
        {"a logic error", [] { throw std::logic_error("fault of ours"); }, true},
        {"a trust store that cannot be read", [] { throw ETrustStoreFileError("cannot read"); }, false},
        {"certificates that cannot be read", [] { throw EChipDataError("bad certificate"); }, false},
    };
    // Starts at 300 so each case's read writes into its own folder.
    int index = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassiveRead read({"genuine store", kSha256, Signer::DsEc}, index++);
        FaultyTrustStore auth(read.sod.get(), read.chip, docICAO, read.session, read.settings, read.trust,
                              authtest::countingChallenges());
        auth.fault = c.fault;
        TAuthError error;
        if (c.goesOn) {
            EXPECT_ANY_THROW(auth.processAuth(15, error));
            EXPECT_TRUE(read.session.authErrorTypes().empty());
        } else {
            EXPECT_NO_THROW(auth.processAuth(15, error));
            EXPECT_EQ(read.session.authErrorTypes(), std::vector<int32_t>{aeDSCantReadCerts});
        }
    }
}
