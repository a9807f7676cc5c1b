#include "test_chip_bac.h"

namespace testchip {

SessionKeys basicAccessKeys(const std::string& mrzKey)
{
    const Bytes text(mrzKey.begin(), mrzKey.end());
    Bytes seed = crypto::sha1(text);
    seed.resize(16);
    return SessionKeys{crypto::deriveDesKey(seed, 1), crypto::deriveDesKey(seed, 2), {}};
}

Answer BacResponder::getChallenge(const Command& command, const Profile& profile, const Tamper* tamper)
{
    if (command.p1 != 0 || command.p2 != 0) return status(0x6A86);
    if (!command.ne || *command.ne != 8) return status(0x6700);
    challenge_ = profile.rndIcc.size() == 8 ? profile.rndIcc : crypto::randomBytes(8);
    Answer a{*challenge_, 0x9000};
    if (tamper && tamper->kind == Tamper::Kind::ShortChallenge) a.data.resize(4);
    return a;
}

Answer BacResponder::externalAuthenticate(const Command& command, const Profile& profile,
                                          const Tamper* tamper, std::optional<SessionKeys>& keys)
{
    using Kind = Tamper::Kind;
    if (!challenge_) return status(0x6985);
    const Bytes rndIcc = *challenge_;
    challenge_.reset();
    if (command.p1 != 0 || command.p2 != 0) return status(0x6A86);
    if (command.data.size() != 40) return status(0x6700);

    const SessionKeys basic = basicAccessKeys(profile.mrzKey);
    const ByteView eIfd = ByteView(command.data).first(32);
    const ByteView mIfd = ByteView(command.data).subspan(32);
    if (!crypto::equalMacs(crypto::retailMac(basic.ksMac, eIfd), mIfd)) return status(0x6300);
    const Bytes s = crypto::des3Decrypt(basic.ksEnc, eIfd);  // RND.IFD || RND.ICC || K.IFD
    if (!crypto::equalMacs(ByteView(s).subspan(8, 8), rndIcc)) return status(0x6300);

    const Bytes rndIfd(s.begin(), s.begin() + 8);
    const Bytes kIfd(s.begin() + 16, s.end());
    const Bytes kIcc = profile.kIcc.size() == 16 ? profile.kIcc : crypto::randomBytes(16);

    Bytes r = rndIcc;  // RND.ICC || RND.IFD || K.ICC
    r.insert(r.end(), rndIfd.begin(), rndIfd.end());
    r.insert(r.end(), kIcc.begin(), kIcc.end());
    if (tamper && tamper->kind == Kind::WrongRndIfd) r[15] ^= 0x01;
    Answer a{crypto::des3Encrypt(basic.ksEnc, r), 0x9000};
    Bytes m = crypto::retailMac(basic.ksMac, a.data);
    if (tamper && tamper->kind == Kind::FlipMac) m[0] ^= 0x01;
    a.data.insert(a.data.end(), m.begin(), m.end());
    if (tamper && tamper->kind == Kind::ShortAuthAnswer && tamper->length < a.data.size())
        a.data.resize(tamper->length);

    Bytes seed(16);
    for (std::size_t i = 0; i < 16; ++i) seed[i] = kIfd[i] ^ kIcc[i];
    Bytes ssc(rndIcc.begin() + 4, rndIcc.end());
    ssc.insert(ssc.end(), rndIfd.begin() + 4, rndIfd.end());
    keys = SessionKeys{crypto::deriveDesKey(seed, 1), crypto::deriveDesKey(seed, 2), ssc};
    return a;
}

}  // namespace testchip
