// The fast access order after a BAC whose challenges do not come back: the
// chip did not prove it knows the keys, which counts as a failed BAC like a
// refused or wrongly MACed answer does, so PACE is tried next.
#include <gtest/gtest.h>

#include <algorithm>

#include "session_fixtures.h"

using namespace sorvane;
using namespace sessionfix;

TEST(FastOrder, ABacWithForeignChallengesGoesOnToPace)
{
    // A chip that offers both: BAC and, through EF.CardAccess, PACE.
    Session s(ChipSpec{.kind = ChipKind::PacePassport});
    s.chip.updateProfile([](testchip::Profile& p) { p.applications[0].access = testchip::Access::Bac; });
    s.chip.addTamper({.kind = testchip::Tamper::Kind::WrongRndIfd, .ins = 0x82});
    s.config.setInt(csAccessMode, kAccessModeFast);
    auto reader = s.makeReader();
    ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
    const TReadSessionResult& rs = reader->sessionResults();

    std::vector<uint8_t> ins;
    for (const auto& x : s.chip.exchanges())
        if (x.plain) ins.push_back(x.plain->ins);
    const auto externalAuth = std::find(ins.begin(), ins.end(), 0x82);
    ASSERT_NE(ins.end(), externalAuth) << "BAC was tried";
    EXPECT_NE(ins.end(), std::find(externalAuth, ins.end(), 0x22)) << "then PACE";

    EXPECT_EQ(TAccessControlMethod::PACE, rs.accessControlInfo.usedMethod);
    EXPECT_FALSE(rs.accessControlInfo.didBac);
    EXPECT_TRUE(std::none_of(rs.internalErrorList.begin(), rs.internalErrorList.end(),
                             [](const TTagError& e) { return e.error == tetAccescControlFailed; }))
        << rs.dumpErrors();
    EXPECT_TRUE(rs.rawDGS.contains(1));
}
