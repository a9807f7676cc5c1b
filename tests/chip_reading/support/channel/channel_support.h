// Test aids for the command channel: hex text <-> bytes, a scripted card,
// a transport over any function, and a document reader with nothing of a
// document family (the channel alone).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "chip_reading/reader/card_transport.h"
#include "chip_reading/reader/uMrtdReader.h"

namespace channel_test {

using Bytes = std::vector<uint8_t>;

// Hex digits, blanks ignored; upper-case output.
Bytes hex(const std::string& text);
std::string toHex(std::span<const uint8_t> bytes);

// Answers commands from a script in order. A step with an expected command
// fails the test when the command differs; every command is recorded.
class ScriptedTransport : public sorvane::TCardTransport {
public:
    struct Step {
        std::string expect;  // hex; empty: any command
        std::string answer;  // hex
    };
    void add(std::string expect, std::string answer)
    {
        fSteps.push_back({std::move(expect), std::move(answer)});
    }
    sorvane::TCardAnswer SendPduToCard(std::span<const uint8_t> command, sorvane::TWaitLimit) override;
    const std::vector<std::string>& sent() const { return fSent; }
    std::size_t left() const { return fSteps.size(); }

private:
    std::deque<Step> fSteps;
    std::vector<std::string> fSent;
};

// Passes every command to a function (a test chip's process).
class FunctionTransport : public sorvane::TCardTransport {
public:
    explicit FunctionTransport(std::function<Bytes(std::span<const uint8_t>)> fn) : fFn(std::move(fn)) {}
    sorvane::TCardAnswer SendPduToCard(std::span<const uint8_t> command, sorvane::TWaitLimit) override
    {
        fSent.push_back(toHex(command));
        return fFn(command);
    }
    const std::vector<std::string>& sent() const { return fSent; }

private:
    std::function<Bytes(std::span<const uint8_t>)> fFn;
    std::vector<std::string> fSent;
};

// A passport's files by identifier: the worked example's EF.COM (DG1, DG2),
// DG1 with the specimen MRZ, a DG2 of `dg2Size` bytes and an EF.SOD of
// `sodSize` bytes. Their content is only bytes to move.
std::map<uint16_t, Bytes> passportFiles(std::size_t dg2Size, std::size_t sodSize = 1800);

// A random source that hands out the given bytes in order.
sorvane::TRandomSource fixedRandom(Bytes bytes);

// The channel of the document reader, with no document family behind it.
class ChannelReader : public sorvane::TMRTDReader {
public:
    using TMRTDReader::TMRTDReader;
    int32_t DG2TAG(int32_t) const override { return 0; }
    int32_t TAG2DG(int32_t) const override { return 0; }
    int32_t AADG() const override { return 15; }
    std::unique_ptr<sorvane::TCOMFileBase> getComFile(sorvane::TTagError& e) override
    {
        e = sorvane::newTagError(sorvane::tetNotImplemented, "", -1, -1);
        return nullptr;
    }
    std::unique_ptr<sorvane::TSodFileBase> getSodFile(sorvane::TTagError& e) override
    {
        e = sorvane::newTagError(sorvane::tetNotImplemented, "", -1, -1);
        return nullptr;
    }
    std::unique_ptr<sorvane::TCVCAFile> getCVCAFile(sorvane::TTagError& e) override
    {
        e = sorvane::newTagError(sorvane::tetNotImplemented, "", -1, -1);
        return nullptr;
    }
    sorvane::TFileId fidFromDG(int32_t dg) const override
    {
        return static_cast<sorvane::TFileId>(0x0100 + dg);
    }
    uint8_t DGFromfid(sorvane::TFileId fid) const override { return static_cast<uint8_t>(fid & 0xFF); }
    sorvane::TISO7816APDU appSelectAPDU() const override;
    sorvane::TISO7816APDU masterFileApdu() const override;
    std::unique_ptr<sorvane::TCardFileDisector> getDisector() override { return nullptr; }
    std::unique_ptr<sorvane::TAccessKeySource> getAccessKeySource() override { return nullptr; }
    std::unique_ptr<sorvane::TDocumentResultData> initDocResultData() override { return nullptr; }
};

// ICAO 9303-11 Appendix D values.
namespace appendix_d {
inline const std::string kKeyMrz = "L898902C<369080619406236";
inline const std::string kRndIfd = "781723860C06C226";
inline const std::string kKIfd = "0B795240CB7049B01C19B33E32804F0B";
inline const std::string kRndIcc = "4608F91988702212";
inline const std::string kKsEnc = "979EC13B1CBFE9DCD01AB0FED307EAE5";
inline const std::string kKsMac = "F1CB1F1FB5ADF208806B89DC579DC1F8";
inline const std::string kSsc = "887022120C06C226";
inline const std::string kGetChallenge = "0084000008";
inline const std::string kExternalAuth =
    "008200002872C29C2371CC9BDB65B779B8E8D37B29ECC154AA56A8799FAE2F498F76ED92F25F1448EEA8AD90A728";
inline const std::string kExternalAuthAnswer =
    "46B9342A41396CD7386BF5803104D7CEDC122B9132139BAF2EEDC94EE178534F2F2D235D074D74499000";
inline const std::string kSelectCom = "0CA4020C158709016375432908C044F68E08BF8B92D635FF24F800";
inline const std::string kSelectComAnswer = "990290008E08FA855A5D4C50A8ED9000";
inline const std::string kReadFirst = "0CB000000D9701048E08ED6705417E96BA5500";
inline const std::string kReadFirstAnswer = "8709019FF0EC34F9922651990290008E08AD55CC17140B2DED9000";
inline const std::string kReadRest = "0CB000040D9701128E082EA28A70F3C7B53500";
inline const std::string kReadRestAnswer =
    "871901FB9235F4E4037F2327DCC8964F1F9B8C30F42C8E2FFF224A990290008E08C8B2787EAEA07D749000";
inline const std::string kEfCom = "60145F0104303130365F36063034303030305C026175";
}  // namespace appendix_d

}  // namespace channel_test
