/*
 * Tests the authentication status record and the data it rolls up into. change() has three forms:
 * state only, state with a reason, and state with an availability flag, and each sets isAvailable
 * and wasPerformed by its own rule, traced case by case in the tables. The text functions for
 * states, reasons and error types are checked against full tables, with their counts, so a missing
 * or shifted entry fails. Hash results match only when both sides are present and equal, and
 * resetting the result data clears statuses and certificates but keeps per-group hashes.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <tuple>

#include "chip_reading/core/uAuthenticationResultData.h"
#include "chip_reading/tlv/uTLVStream.h"

using namespace sorvane;

namespace {

using R = TAuthenticationReason;

// Sets all four fields directly, bypassing change(), so a test can start from any combination.
TAuthenticationStatus status(bool avail, bool performed, TAuthenticationState s, R r)
{
    TAuthenticationStatus st;
    st.isAvailable = avail;
    st.wasPerformed = performed;
    st.state = s;
    st.reason = r;
    return st;
}

// Compares every field and tags each failure with what, so a failing table row names itself.
void expectStatus(const TAuthenticationStatus& st, bool avail, bool performed, TAuthenticationState s, R r,
                  const std::string& what)
{
    EXPECT_EQ(st.isAvailable, avail) << what;
    EXPECT_EQ(st.wasPerformed, performed) << what;
    EXPECT_EQ(st.state, s) << what;
    EXPECT_EQ(st.reason, r) << what;
}

// With the state alone, PASSED and FAILED set both flags, NOT_EXECUTED sets available but clears
// performed, and WARNING and UNKNOWN leave both flags as they were: false/false from zero,
// true/true from passed.
TEST(AuthStatusTest, ChangeByStateSetsFlagsOnlyForVerdictsAndNotExecuted)
{
    const TAuthenticationStatus zero;
    const TAuthenticationStatus passed = status(true, true, asPASSED, R::DS_MISMATCH);
    struct Case {
        const char* what;
        TAuthenticationStatus from;
        TAuthenticationState to;
        bool avail, performed;
    };
    const Case cases[] = {
        {"zero -> WARNING", zero, asWARNING, false, false},
        {"zero -> UNKNOWN", zero, asUNKNOWN, false, false},
        {"zero -> NOT_EXECUTED", zero, asNOT_EXECUTED, true, false},
        {"zero -> PASSED", zero, asPASSED, true, true},
        {"zero -> FAILED", zero, asFAILED, true, true},
        {"passed -> UNKNOWN", passed, asUNKNOWN, true, true},
        {"passed -> WARNING", passed, asWARNING, true, true},
        {"passed -> NOT_EXECUTED", passed, asNOT_EXECUTED, true, false},
    };
    for (const auto& c : cases) {
        TAuthenticationStatus st = c.from;
        st.change(c.to);
        // The reason is never touched by this form.
        expectStatus(st, c.avail, c.performed, c.to, c.from.reason, c.what);
    }
}

TEST(AuthStatusTest, ChangeWithReasonOrAvailability)
{
    TAuthenticationStatus st;
    // The reason form sets the reason as well as the state; its flag rule matches the state-only
    // form, so WARNING after FAILED keeps true/true.
    st.change(asNOT_EXECUTED, R::DISABLED_BY_USER);
    expectStatus(st, true, false, asNOT_EXECUTED, R::DISABLED_BY_USER, "switched off");
    st.change(asFAILED, R::PA_NOT_ALL_HASHES_MATCH);
    expectStatus(st, true, true, asFAILED, R::PA_NOT_ALL_HASHES_MATCH, "failed with reason");
    st.change(asWARNING, R::COMSOD_MAP_DIFFERS);
    expectStatus(st, true, true, asWARNING, R::COMSOD_MAP_DIFFERS, "warning keeps the flags");

    struct Case {
        TAuthenticationState to;
        bool avail;
        bool performed;
    };
    // With an explicit availability, isAvailable takes the given value and wasPerformed ends true
    // only when it is true and the state is PASSED or FAILED. Unlike the state-only form, WARNING
    // here clears performed even from true/true. The reason stays DS_ERROR in every row.
    const Case cases[] = {
        {asPASSED, false, false},      {asPASSED, true, true},   {asFAILED, true, true},
        {asNOT_EXECUTED, true, false}, {asWARNING, true, false}, {asUNKNOWN, false, false},
    };
    for (const auto& c : cases) {
        TAuthenticationStatus s2 = status(true, true, asPASSED, R::DS_ERROR);
        s2.change(c.to, c.avail);
        expectStatus(s2, c.avail, c.performed, c.to, R::DS_ERROR, authStateIdentifier(c.to));
    }

    // After reset a verdict without reason keeps arUNKNOWN.
    st.reset();
    st.change(asPASSED);
    expectStatus(st, true, true, asPASSED, R::arUNKNOWN, "after reset");
}

TEST(AuthStatusTest, ToStringShowsTheIdentifiers)
{
    // Four label lines joined by CRLF with no trailing CRLF; flags print as True/False and state
    // and reason as their identifiers.
    EXPECT_EQ(TAuthenticationStatus{}.toString(),
              "Avail    : False\r\nPeformed : False\r\nState    : asUNKNOWN\r\nReason   : arUNKNOWN");
    TAuthenticationStatus st;
    st.change(asFAILED, R::DS_MISMATCH);
    EXPECT_EQ(st.toString(),
              "Avail    : True\r\nPeformed : True\r\nState    : asFAILED\r\nReason   : DS_MISMATCH");
    st.change(asNOT_EXECUTED, R::COMSOD_LENGTH_DIFFERS);
    EXPECT_EQ(st.toString(),
              "Avail    : True\r\nPeformed : False\r\nState    : asNOT_EXECUTED\r\nReason   : "
              "COMSOD_LENGTH_DIFFERS");
}

TEST(AuthStatusTest, StateAndReasonTexts)
{
    const std::pair<TAuthenticationState, const char*> states[] = {
        {asUNKNOWN, "UNKNOWN"}, {asNOT_EXECUTED, "NOT_EXECUTED"}, {asFAILED, "FAILED"},
        {asPASSED, "PASSED"},   {asWARNING, "WARNING"},
    };
    // authStateIdentifier is the text with an "as" prefix, e.g. PASSED gives asPASSED.
    for (const auto& [s, text] : states) {
        EXPECT_EQ(authStateText(s), text);
        EXPECT_EQ(authStateIdentifier(s), std::string("as") + text);
    }

    const std::tuple<int, const char*, const char*> reasons[] = {
        {0, "arUNKNOWN", "Unknown"},
        {1, "DISABLED_BY_USER", "Disabled By User"},
        {2, "UNAVAILABLE", "Unavailable"},
        {3, "FILE_NOT_READ", "The File was not read from chip"},
        {4, "FILE_NOT_ON_CHIP", "File not available on chip"},
        {5, "PA_DIGEST_CALC_FAILED", "Hash calculation failed"},
        {6, "PA_NOT_ALL_HASHES_MATCH", "Not all hashes match"},
        {7, "PA_NOT_ALL_HASHES_STORED", "Not all hashes stored on chip"},
        {8, "DS_MISMATCH", "Verification failed, no match"},
        {9, "DS_SECURITY_FAILURE", "Problem with security parameters"},
        {10, "DS_ERROR", "Unexpected Verification Error"},
        {11, "DS_EXPIRED", "Certificate Expired"},
        {12, "AA_EX_ERROR", "Unexpected error"},
        {13, "AA_UNSUPPORTED_ALGORITM", "Unsupported Authentication Algorithm"},
        {14, "AA_CHALLENGE_RESPONSE_FAILURE", "Challenge / Response failed to chip"},
        {15, "AA_PARAMETERS_UNKNOWN", "Cant determine needed authentication parameters"},
        {16, "AA_RSA_NOVERIFY", "Verification mismatch (RSA)"},
        {17, "AA_ECDSA_NOVERIFY", "Verification mismatch (ECDSA)"},
        {18, "AA_ECDSA_SEQUENCE_ERROR", "Cant determine ECDSA sequence information"},
        {19, "PA_NO_EFSOD", "EF.SOD was not available"},
        {20, "DS_NO_CSCA_FOUND", "No CSCA master found to verify against"},
        {21, "DS_CSCA_VERIFICATION_FAILED", "CSCA master verification failed"},
        {22, "DS_CERT_EXPIRED", "Signing Certificate has Expired"},
        {23, "PA_SOD_HASTYPE_NOTSUPPORTED", "Hash Type Used by sod unknown or not supported"},
        {24, "DS_CERT_OUTSIDE_VALIDITY", "Certificate outside NBF and / or EXP"},
        {25, "DS_CSCA_NOMASTERLIST", "Could not find and / or load CSCA Masterlist"},
        {26, "COMSOD_LENGTH_DIFFERS", "COM versus SOD mappings length differ"},
        {27, "COMSOD_MAP_DIFFERS", "COM versus SOD mapping contain different contents"},
    };
    // Ties the table length to kAuthenticationReasonCount, so a new reason without a row here
    // fails.
    ASSERT_EQ(std::size(reasons), static_cast<std::size_t>(kAuthenticationReasonCount));
    for (const auto& [ordinal, identifier, text] : reasons) {
        const auto r = static_cast<R>(ordinal);
        EXPECT_EQ(authReasonIdentifier(r), identifier);
        EXPECT_EQ(authReasonText(r), text);
    }
    // An out-of-range reason falls back to the text Unknown, while an out-of-range state gives an
    // empty text.
    EXPECT_EQ(authReasonText(static_cast<R>(28)), "Unknown");
    EXPECT_EQ(authReasonText(static_cast<R>(255)), "Unknown");
    EXPECT_EQ(authStateText(static_cast<TAuthenticationState>(5)), "");

    // Pins the last ordinal of each enum, so inserting an enumerator before them shows here.
    EXPECT_EQ(static_cast<int>(asWARNING), 4);
    EXPECT_EQ(static_cast<int>(R::COMSOD_MAP_DIFFERS), 27);
}

TEST(AuthStatusTest, AuthErrorTypes)
{
    // Each enumerator against its own spelled name, so a table row out of
    // place or misspelt shows; the ordinals are the ones reader errors carry.
#define EXPECT_IDENTIFIER(e, ordinal)              \
    EXPECT_EQ(static_cast<int>(e), ordinal) << #e; \
    EXPECT_EQ(authErrorTypeIdentifier(e), #e)
    EXPECT_IDENTIFIER(aeNone, 0);
    EXPECT_IDENTIFIER(aeGeneric, 1);
    EXPECT_IDENTIFIER(aeNotImplemented, 2);
    EXPECT_IDENTIFIER(aeNoEFSODAvailable, 3);
    EXPECT_IDENTIFIER(aeEFSOdHashNotSupported, 4);
    EXPECT_IDENTIFIER(aeAASignatureFail, 5);
    EXPECT_IDENTIFIER(aeAAWrongSignatureAlgo, 6);
    EXPECT_IDENTIFIER(aeDSCantReadCerts, 7);
    EXPECT_IDENTIFIER(aeDSNoCerts, 8);
    EXPECT_IDENTIFIER(aeDSExpired, 9);
    EXPECT_IDENTIFIER(aeNoMasterList, 10);
#undef EXPECT_IDENTIFIER
    // One past the last error type gives an empty identifier rather than a neighbour's name.
    EXPECT_EQ(kAuthErrorTypeCount, 11);
    EXPECT_EQ(authErrorTypeIdentifier(static_cast<TAuthErrorType>(11)), "");

    TAuthError e;
    // A default error is not an error; one assigned aeDSNoCerts with a message is.
    EXPECT_FALSE(e.isError());
    e = {aeDSNoCerts, "no certificates"};
    EXPECT_TRUE(e.isError());
}

TEST(HashResultTest, MatchesOnlyTwoEqualNonEmptyHashes)
{
    const TDigestData a = {1, 2, 3}, b = {1, 2, 4}, shorter = {1, 2};
    struct Case {
        TDigestData stored, calculated;
        bool matches;
    };
    // A match needs both sides non-empty and equal: two empty hashes do not match, and a prefix
    // such as {1, 2} against {1, 2, 3} does not either.
    const Case cases[] = {
        {{}, {}, false}, {{}, a, false},      {a, {}, false},      {a, a, true},
        {a, b, false},   {a, shorter, false}, {shorter, a, false},
    };
    for (const auto& c : cases) {
        // Brace order is stored first, then calculated.
        const THashResult h{c.stored, c.calculated};
        EXPECT_EQ(h.matches(), c.matches) << hexDump(c.stored) << " / " << hexDump(c.calculated);
        EXPECT_EQ(h.wasStored(), !c.stored.empty());
        EXPECT_EQ(h.wasCalculated(), !c.calculated.empty());
    }
}

TEST(HashResultTest, ToString)
{
    const THashResult differ{{}, {0xAB, 0x01}};
    // The header shows DG plus the group number and MATCHES or DIFFER, then Calculated before
    // Stored in lowercase hex, each line ending in CRLF; an empty side leaves nothing after its
    // colon.
    EXPECT_EQ(differ.toString(2), "DG2 hashes (DIFFER)\r\nCalculated: ab01\r\nStored: \r\n");
    const THashResult match{{0x00, 0xFF}, {0x00, 0xFF}};
    EXPECT_EQ(match.toString(14), "DG14 hashes (MATCHES)\r\nCalculated: 00ff\r\nStored: 00ff\r\n");
}

TEST(AuthResultDataTest, ResetClearsStatusesAndCertificatesButKeepsHashes)
{
    TAuthenticationResultData d;
    // All nine statuses the record holds, so each can be set and checked in one loop.
    TAuthenticationStatus* all[] = {&d.passiveAuth,   &d.activeAuth,       &d.terminalAuth,
                                    &d.chipAuth,      &d.sodDataIntegrity, &d.socCSCADSStatus,
                                    &d.compareComSod, &d.mrzCompare,       &d.ageCheck};
    for (auto* s : all) expectStatus(*s, false, false, asUNKNOWN, R::arUNKNOWN, "fresh");
    EXPECT_EQ(d.certList.count(), 0u);
    EXPECT_TRUE(d.passiveAuthHashes.empty());

    for (auto* s : all) s->change(asFAILED, R::DS_ERROR);
    // Keyed by data group number; group 1 matches and group 2 differs, so after reset the kept
    // hashes can be told apart.
    d.passiveAuthHashes[1] = {{1}, {1}};
    d.passiveAuthHashes[2] = {{2}, {3}};
    // addItem returns a reference to the stored item, and items are read back by index in
    // insertion order.
    TCertDataItem& ds = d.certList.addItem("Document Signing", "-----BEGIN CERTIFICATE-----", "dump");
    d.certList.addItem("CSCA", "pem2", "dump2");
    EXPECT_EQ(ds.title, "Document Signing");
    ASSERT_EQ(d.certList.count(), 2u);
    EXPECT_EQ(d.certList[0].pem, "-----BEGIN CERTIFICATE-----");
    EXPECT_EQ(d.certList[1].title, "CSCA");
    EXPECT_EQ(d.certList[1].dump, "dump2");

    d.reset();
    for (auto* s : all) expectStatus(*s, false, false, asUNKNOWN, R::arUNKNOWN, "after reset");
    EXPECT_EQ(d.certList.count(), 0u);
    ASSERT_EQ(d.passiveAuthHashes.size(), 2u);
    EXPECT_TRUE(d.passiveAuthHashes.at(1).matches());
    EXPECT_FALSE(d.passiveAuthHashes.at(2).matches());
}

}  // namespace
