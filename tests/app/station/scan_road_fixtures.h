// What the scan road's tests share, with the window's and without: a
// scripted chip reading client and its results, and MRZ texts made with
// their check digits.
#pragma once

#include <QByteArray>
#include <cctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/clients/chip_read_client.h"
#include "app/settings/uProgSettings.h"
#include "tests/support/test_files.h"

namespace mainwin_test {

inline const char* kNfcReader = "Contactless Reader PICC 0";

// The settings the road runs with in these tests: borders 18 and 21, every
// verdict recorded and posted, hidden again after 5 s.
inline void roadSettings(velmora::TProgSettings& settings)
{
    settings.BottomBorder = 18;
    settings.TopBorder = 21;
    settings.keepstats = true;
    settings.useOutput = true;
    settings.AutoHide = true;
    settings.Hidedelay = 5;
}

// A test name from a case's description: letters and digits, "_" else.
inline std::string caseName(const char* description)
{
    std::string n;
    for (const char* c = description; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n;
}

// ---- A scripted chip reading client ----

struct ScriptedChipResult : velmora::IChipReadResult {
    bool valid = true;
    std::map<std::string, std::string> values;
    QByteArray photo;  // JPEG bytes
    bool withPhoto = false;

    bool IsValid() const override { return valid; }
    std::string findValue(const std::string& aKey, const std::string& aSecKey) const override
    {
        if (auto it = values.find(aKey); it != values.end() && !it->second.empty()) return it->second;
        if (auto it = values.find(aSecKey); it != values.end()) return it->second;
        return {};
    }
    bool hasPhoto() const override { return withPhoto; }
    QByteArray firstPhotoJpeg() const override { return photo; }
};

inline std::unique_ptr<ScriptedChipResult> chipResult(std::map<std::string, std::string> values,
                                                      bool valid = true)
{
    auto r = std::make_unique<ScriptedChipResult>();
    r->values = std::move(values);
    r->valid = valid;
    return r;
}

struct ScriptedChipClient : velmora::IChipReadClient {
    std::vector<std::string> readers = {"Other Reader 0", kNfcReader};
    int32_t refuseWith = 0;  // the answer to the next reads; 0 queues them
    bool failStart = false;  // the next reads throw instead of answering
    struct Read {
        std::string mrz, dev;
        uint64_t id = 0;
    };
    std::vector<Read> reads;
    uint64_t nextId = 1;
    velmora::TChipReadResults onResults;
    velmora::TChipReadProgress onProgress;

    std::string findMatchingDevice(const std::vector<std::string>& devs) override
    {
        for (const std::string& want : devs) {
            if (want.empty()) continue;
            for (const std::string& r : readers) {
                std::string a = r, b = want;
                for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (a.find(b) != std::string::npos) return r;
            }
        }
        return {};
    }
    velmora::TChipReadStart doReadSession(const std::string& aMrz, const std::string& aDev) override
    {
        if (failStart) throw std::runtime_error("the read session did not start");
        if (refuseWith != 0) return {refuseWith, 0};
        reads.push_back({aMrz, aDev, nextId});
        return {0, nextId++};
    }
    void setOnResults(velmora::TChipReadResults handler) override { onResults = std::move(handler); }
    void setOnProgress(velmora::TChipReadProgress handler) override { onProgress = std::move(handler); }
    // The result of read `id`, as the client hands it over on the main thread.
    void deliver(uint64_t id, std::unique_ptr<velmora::IChipReadResult> result)
    {
        if (onResults) onResults(id, std::move(result));
    }
};

// ---- MRZ texts made with their check digits ----

inline int checkDigit(const std::string& s)
{
    static const int weights[] = {7, 3, 1};
    int sum = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        int v = 0;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'Z')
            v = c - 'A' + 10;
        sum += v * weights[i % 3];
    }
    return sum % 10;
}

// A passport (TD3, two lines of 44) with the given birth date, sex and
// expiry (YYMMDD); `dobDigitDelta` spoils the birth date's check digit.
inline std::string passport(const std::string& dob, char sex, const std::string& expiry,
                            int dobDigitDelta = 0)
{
    const std::string number = "X12345678";
    const std::string personal = "<<<<<<<<<<<<<<";
    const std::string docPart = number + std::to_string(checkDigit(number));
    const std::string dobPart = dob + std::to_string((checkDigit(dob) + dobDigitDelta) % 10);
    const std::string expPart = expiry + std::to_string(checkDigit(expiry));
    const std::string persPart = personal + std::to_string(checkDigit(personal));
    const std::string composite = docPart + dobPart + expPart + persPart;
    std::string line1 = "P<UTOERIKSSON<<ANNA<MARIA";
    line1.resize(44, '<');
    const std::string line2 =
        docPart + "UTO" + dobPart + sex + expPart + persPart + std::to_string(checkDigit(composite));
    return line1 + line2;
}

// A Dutch driving licence: its MRZ carries no birth date, so the verdict
// needs the chip.
inline const std::string kDutchLicence = "D1NLD11234567890ABCDEFGHIJKLM5";

inline const std::string kAdult = passport("800101", 'F', "300101");  // 44 on 2024-06-01
// The document types the MRZ library names these documents by.
inline const char* const kPassport = "Passport";
inline const char* const kLicence = "Dutch Drivers License";

// The card data document of a sample eID card ("" when it cannot be read).
inline std::string eidSample(const std::string& name)
{
    return test_support::readWholeFile(std::string(BRELM_EID_SAMPLES) + "/" + name);
}

}  // namespace mainwin_test
