// Any text as the MRZ library's result document, through everything the
// MRZ client reads from it: status, data members, check digits, raw parts,
// dates, the data objects, and the document written again. Nothing may
// crash; written and read again, the document gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_checks.h"
#include "mrz_client/uLintaraHandler.h"
#include "mrz_client/uLintaraResultData.h"
#include "platform/clock.h"

using lintara::TLintaraResult;

using namespace fuzzcheck;

namespace {

void readAll(TLintaraResult& r)
{
    (void)r.IsValid();
    (void)r.ErrorCode();
    (void)r.ErrorMessage();
    (void)r.ValidNoErrors();
    (void)r.DocCode();
    (void)r.DocName();
    (void)r.ParserType();
    (void)r.NFCID();
    (void)r.RefugeeDocCode();
    (void)r.LineCount();
    (void)r.CharsPerLine();
    (void)r.KMRZ();
    (void)r.KMRZFixed();
    (void)r.KMRZOk();
    (void)r.CDsOk();
    for (int32_t i = -1; i <= r.CDsCount(); ++i) (void)r.getCheckDigitItem(i);
    for (int32_t i = -1; i <= r.PartsCount(); ++i) (void)r.getRawPartItem(i);
    for (int32_t i = -1; i <= r.DataCount(); ++i) {
        const auto item = r.getDataItem(i);
        (void)r.dataValue(item.name);
        (void)r.findValue(item.name, "documentnumber");
    }
    requireDateOrNone(r.DateOfBirth());
    requireDateOrNone(r.DateOfExpiry());
    const auto icao = r.DateOfBirthICAO();
    (void)icao;
    (void)r.RawMrz();
    (void)r.isDriversLicense();
    (void)r.isFraNIC();
    (void)r.isTD1();
    (void)r.isTD2();
    (void)r.isTD3();
    (void)r.ResultData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fixToday();
    const std::string text(reinterpret_cast<const char*>(data), size);
    TLintaraResult result(text);
    readAll(result);
    requireDateOrNone(TLintaraResult::ParseDate(text.substr(0, 6), true));
    requireDateOrNone(TLintaraResult::ParseDate(text.substr(0, 6), false));
    (void)TLintaraResult::ParseDateICAO(text.substr(0, 6), true);

    const std::string written = result.asJson(false);
    TLintaraResult again(written);
    require(again.IsValid() == result.IsValid());
    require(again.asJson(false) == written);
    readAll(again);
    auto detached = result.killref();
    (void)detached;
    return 0;
}
