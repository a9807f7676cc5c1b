/*
 * Setters for the ICAO-only fields of passport and identity-card result data. Each one stores a
 * single field through the base's store and returns this compiler for chaining.
 */
#include "chip_reading/result/ICAOResultDataCompiler.h"

#include <utility>

namespace sorvane {

using TCompiler = TICAODocumentResultDataCompiler;

TCompiler::TICAODocumentResultDataCompiler(TICAODocumentResultData* aData)
    : TDocumentResultDataCompiler(aData)
{
}

TCompiler& TCompiler::addRefugeeID(std::string value)
{
    return store(resultData->refugeeID, std::move(value));
}

TCompiler& TCompiler::addRefugeeName(std::string value)
{
    return store(resultData->refugeeName, std::move(value));
}

TCompiler& TCompiler::addRefugeeDesc(std::string value)
{
    return store(resultData->refugeeDesc, std::move(value));
}

TCompiler& TCompiler::addRawMrz(std::string value)
{
    // The raw MRZ is set through the data's own setter rather than store, but the call still
    // returns the compiler, so chains go on.
    resultData->setrawMRZ(std::move(value));
    return *this;
}

TCompiler& TCompiler::addDocCode(std::string value)
{
    return store(resultData->docCode, std::move(value));
}

TCompiler& TCompiler::addDocSubCode(std::string value)
{
    return store(resultData->docSubCode, std::move(value));
}

TCompiler& TCompiler::addFullName(std::string value)
{
    return store(resultData->fullName, std::move(value));
}

TCompiler& TCompiler::addOptionalData2(std::string value)
{
    return store(resultData->optionalData2, std::move(value));
}

TCompiler& TCompiler::addUnicodeVersion(std::string value)
{
    // UnicodeVersion is a field of the common result data.
    return store(resultData->UnicodeVersion, std::move(value));
}

}  // namespace sorvane
