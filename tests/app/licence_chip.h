// A Dutch driving licence as the test chip serves it, for the program's
// tests and benchmarks: EF.COM, DG1 of a woman born on 1 January 1980 (44 on
// 2024-06-01) and an EF.SOD signed by a fresh document signer, over that DG1
// or (sodMatches false) over another one, so passive authentication fails.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

#include "lds_fixtures.h"
#include "tests/chip_reading/support/test_pki.h"

namespace licence_chip {

using testpki::Bytes;

// The MRZ the scanner reads from this licence.
inline const std::string kMrz = "D1NLD11234567890ABCDEFGHIJKLM5";

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline Bytes text(const std::string& t)
{
    return Bytes(t.begin(), t.end());
}

// DG1: issuing state, names, birth date (BCD ddmmyyyy), gender, one category.
inline Bytes dg1(uint8_t bcdDay, uint8_t bcdMonth, uint16_t bcdYear, const std::string& gender)
{
    using testchip::lds::tlv;
    const auto holder =
        cat({tlv(0x5F03, text("NLD")), tlv(0x5F04, text("Jansen")), tlv(0x5F05, text("Anna")),
             tlv(0x5F06, Bytes{bcdDay, bcdMonth, uint8_t(bcdYear >> 8), uint8_t(bcdYear & 0xFF)}),
             tlv(0x5F07, text("Utrecht")), tlv(0x5F08, text("NLD")), tlv(0x5F09, text(gender)),
             tlv(0x5F0A, Bytes{0x01, 0x02, 0x20, 0x15}), tlv(0x5F0B, Bytes{0x01, 0x02, 0x20, 0x35}),
             tlv(0x5F0C, text("Gemeente Utrecht")), tlv(0x5F0E, text("1234567890"))});
    const auto categories =
        cat({tlv(0x02, Bytes{1}), tlv(0x87, cat({text("B;"), Bytes{0x01, 0x02, 0x20, 0x15}, text(";"),
                                                 Bytes{0x01, 0x02, 0x20, 0x35}, text(";;;;")}))});
    return tlv(
        0x61, cat({tlv(0x5F01, text("e1*2006/126*383/2012")), tlv(0x5F02, holder), tlv(0x7F63, categories)}));
}

inline std::map<uint16_t, Bytes> files(bool sodMatches)
{
    using testchip::lds::tlv;
    const auto holderDg1 = dg1(0x01, 0x01, 0x1980, "F");
    const auto hashed = sodMatches ? holderDg1 : dg1(0x01, 0x01, 0x2010, "F");
    auto dsKey = testpki::makeEcKey();
    auto ds = testpki::makeCertificate(
        testpki::CertTemplate("C=NL,O=Test,CN=Test DS").validAt("20200101000000Z", "20400101000000Z"),
        dsKey.get(), nullptr, nullptr);
    const auto lds = testpki::ldsSecurityObject(testpki::kSha256Oid, {{1, testpki::sha256(hashed)}});
    return {{0x001E, tlv(0x60, cat({tlv(0x5F01, Bytes{0x01, 0x00}), tlv(0x5C, Bytes{0x61})}))},
            {0x0001, holderDg1},
            {0x001D, testpki::efSodFile(testpki::signedData(lds, ds.get(), dsKey.get()))}};
}

}  // namespace licence_chip
