// Card answers from the input, to the command channel reading a whole file:
// in plain or under 3DES secure messaging, or after PACE run on the answers
// first (the first byte chooses), each answer a length byte and that many
// bytes. Nothing may be read past an answer, no exception may come out, PACE
// either succeeds with secure messaging or fails with tetPaceFailed, and a
// failed read returns no bytes.
// With bit 16 of the first byte the answers go to a whole session instead:
// the reader service reads a passport (or, with bit 32, a licence) from a
// card that answers only from the input, and the result text is built; a
// read may end in an exception (the read thread turns it into the error
// document), never in a crash.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "chip_reading/access/uBACKeySource.h"
#include "chip_reading/access/uPaceProvider.h"
#include "chip_reading/access/uSecureMessaging.h"
#include "chip_reading/reader/uMrtdReader.h"
#include "chip_reading/reader/uNFCReaderService.h"
#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzData.h"
#include "mrz_parsing/MrzParserHandler.h"

using namespace sorvane;

namespace {

class Answers : public TCardTransport {
public:
    std::deque<std::vector<uint8_t>> answers;
    TCardAnswer SendPduToCard(std::span<const uint8_t>, TWaitLimit) override
    {
        if (answers.empty()) return std::vector<uint8_t>{0x6A, 0x82};
        std::vector<uint8_t> a = std::move(answers.front());
        answers.pop_front();
        return a;
    }
};

// The channel alone: no document family behind it.
class Channel : public TMRTDReader {
public:
    using TMRTDReader::TMRTDReader;
    int32_t DG2TAG(int32_t) const override { return 0; }
    int32_t TAG2DG(int32_t) const override { return 0; }
    int32_t AADG() const override { return 0; }
    std::unique_ptr<TCOMFileBase> getComFile(TTagError& e) override
    {
        return e = newTagError(tetNotImplemented, "", -1, -1), nullptr;
    }
    std::unique_ptr<TSodFileBase> getSodFile(TTagError& e) override
    {
        return e = newTagError(tetNotImplemented, "", -1, -1), nullptr;
    }
    std::unique_ptr<TCVCAFile> getCVCAFile(TTagError& e) override
    {
        return e = newTagError(tetNotImplemented, "", -1, -1), nullptr;
    }
    TFileId fidFromDG(int32_t) const override { return 0; }
    uint8_t DGFromfid(TFileId) const override { return 0; }
    TISO7816APDU appSelectAPDU() const override { return TISO7816APDU(0x00, 0xA4, 0x04, 0x0C); }
    TISO7816APDU masterFileApdu() const override { return TISO7816APDU(0x00, 0xA4, 0x00, 0x0C); }
    std::unique_ptr<TCardFileDisector> getDisector() override { return nullptr; }
    std::unique_ptr<TAccessKeySource> getAccessKeySource() override { return nullptr; }
    std::unique_ptr<TDocumentResultData> initDocResultData() override { return nullptr; }
};

// The service's connection: one reader, the card's answers from the input.
class FuzzConnection : public TReaderConnection {
public:
    explicit FuzzConnection(Answers& card) : fCard(card) {}
    TCardAnswer SendPduToCard(std::span<const uint8_t> command, TWaitLimit until) override
    {
        return fCard.SendPduToCard(command, until);
    }
    void Init() override
    {
        if (OnReaderListChange) OnReaderListChange(fList);
    }
    const std::vector<std::string>& ReaderList() const override { return fList; }
    void UseReaderNum(int32_t) override {}
    bool Connect() override { return true; }
    void Disconnect() override {}

private:
    Answers& fCard;
    std::vector<std::string> fList{"Fuzz Reader"};
};

// MRZ texts parsed by the parsing core in-process (no library to load).
std::unique_ptr<lintara::TLintaraResult> parseMrz(const std::string& text)
{
    auto data = lintara::TMrzData::fromRawString(lintara::cleanMrzInput(text));
    if (!data || !data->isOK()) return nullptr;
    lintara::TMrzParserHandler handler;
    auto parser = handler.parseData(*data);
    if (!parser) return nullptr;
    return std::make_unique<lintara::TLintaraResult>(parser->asJsonText());
}

void wholeSession(Answers& card, bool licence)
{
    TScanSessionConfig config;
    // The trust store on disk is no input of the card's.
    config.setBool(csPerformDSCSCA, false);
    TNFCReaderService service(config, parseMrz, defaultReaderFactory(),
                              std::make_unique<FuzzConnection>(card));
    service.RefreshDeviceList();
    try {
        service.performScan(licence ? "D1NLD11234567890ABCDEFGHIJKLM5"
                                    : "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\n"
                                      "L898902C<3UTO6908061F9406236ZE184226B<<<<<10",
                            0);
    } catch (...) {
        return;
    }
    if (service.LastResultText().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    Answers card;
    for (std::size_t pos = 1; pos < size;) {
        const std::size_t n = std::min<std::size_t>(data[pos], size - pos - 1);
        card.answers.emplace_back(data + pos + 1, data + pos + 1 + n);
        pos += 1 + n;
    }
    if (data[0] & 16) {
        wholeSession(card, (data[0] & 32) != 0);
        return 0;
    }
    TScanSessionConfig config;
    Channel reader(card, config);
    if (data[0] & 1) {
        // The worked example's session keys and counter.
        const uint8_t enc[] = {0x97, 0x9E, 0xC1, 0x3B, 0x1C, 0xBF, 0xE9, 0xDC,
                               0xD0, 0x1A, 0xB0, 0xFE, 0xD3, 0x07, 0xEA, 0xE5};
        const uint8_t mac[] = {0xF1, 0xCB, 0x1F, 0x1F, 0xB5, 0xAD, 0xF2, 0x08,
                               0x80, 0x6B, 0x89, 0xDC, 0x57, 0x9D, 0xC1, 0xF8};
        const uint8_t ssc[] = {0x88, 0x70, 0x22, 0x12, 0x0C, 0x06, 0xC2, 0x26};
        reader.setNewSecMessager(std::make_unique<TSecureMessaging>(enc, mac, ssc, smaDES));
    }
    if (data[0] & 4) {
        // The PACE worked example's protocol (AES-128 on brainpoolP256r1) or
        // 3DES on prime256v1, with its fixed terminal keys (keygen per input
        // would slow the search).
        const std::vector<uint8_t> aes = {0x31, 0x14, 0x30, 0x12, 0x06, 0x0A, 0x04, 0x00, 0x7F, 0x00, 0x07,
                                          0x02, 0x02, 0x04, 0x02, 0x02, 0x02, 0x01, 0x02, 0x02, 0x01, 0x0D};
        std::vector<uint8_t> cardAccess = aes;
        if (data[0] & 8) {
            cardAccess[15] = 0x01;
            cardAccess[21] = 0x0C;
        }
        const TCardAccessFile file(cardAccess);
        TPaceProvider pace(&file, reader);
        pace.setKeySource([](TPaceKeyRole role) {
            const char* hex = role == TPaceKeyRole::Mapping
                                  ? "7F4EF07B9EA82FD78AD689B38D0BC78CF21F249D953BC46F4C6E19259C010F99"
                                  : "A73FB703AC1436A18E0CFA5ABB3F7BEC7A070E7A6788486BEE230C4A22762595";
            std::vector<uint8_t> k;
            for (int i = 0; hex[i]; i += 2)
                k.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
            return k;
        });
        TAccessControlInfo info;
        TTagError paceError;
        const TSMProvider* before = reader.secureMessaging();
        pace.performPACE(TBacKeySource("T22000129364081251010318"), info, paceError);
        const TSMProvider* after = reader.secureMessaging();
        // Success installs a new provider; a failure leaves the one in force.
        if (paceError.isOK() ? (after == nullptr || after == before)
                             : (paceError.error != tetPaceFailed || after != before))
            std::abort();
    }
    TTagError error;
    const TTLVByteArray file = reader.selectFileAndRead(0x011E, error, "EF.COM", (data[0] & 2) != 0);
    if (error.isError() && !file.empty()) std::abort();
    return 0;
}
