/*
 * Setters for the licence-only fields of EU driving-licence result data. Each one writes a single
 * field through the base's store and returns this compiler, so calls can be chained with the
 * base's shared setters. When the compiler was given a data object, every write lands in that
 * object.
 */
#include "chip_reading/result/EUDLResultDataCompiler.h"

#include <utility>

namespace sorvane {

using TCompiler = TEUDLDocumentResultDataCompiler;

TCompiler::TEUDLDocumentResultDataCompiler(TEUDLDocumentResultData* aData)
    : TDocumentResultDataCompiler(aData)
{
}

TCompiler& TCompiler::addIssuerMember(std::string value)
{
    return store(resultData->issuerMember, std::move(value));
}

TCompiler& TCompiler::addApprovalNumber(std::string value)
{
    return store(resultData->approvalnum, std::move(value));
}

TCompiler& TCompiler::addAdminNumber(std::string value)
{
    return store(resultData->adminNumber, std::move(value));
}

TCompiler& TCompiler::addIssueDate(plat::DateValue value)
{
    // issueDate belongs to the common result data rather than the licence fields, and a DateValue
    // is assigned directly.
    return store(resultData->issueDate, value);
}

TCompiler& TCompiler::addPlaceOfBirth(std::string value)
{
    return store(resultData->placeOfBirth, std::move(value));
}

TCompiler& TCompiler::addResidence(std::string value)
{
    return store(resultData->residence, std::move(value));
}

TCompiler& TCompiler::addICAOFirstNames(std::string value)
{
    return store(resultData->addICAOFirstnames, std::move(value));
}

TCompiler& TCompiler::addICAOLastNames(std::string value)
{
    return store(resultData->addICAOLastNames, std::move(value));
}

TCompiler& TCompiler::addGBAFirstNames(std::string value)
{
    return store(resultData->addGBAFirstnames, std::move(value));
}

TCompiler& TCompiler::addGBALastNames(std::string value)
{
    return store(resultData->addGBALastNames, std::move(value));
}

TCompiler& TCompiler::addCountryOfBirth(std::string value)
{
    return store(resultData->countryOfBirth, std::move(value));
}

TCompiler& TCompiler::addSAI(std::string value)
{
    return store(resultData->sai, std::move(value));
}

TCompiler& TCompiler::addCategories(const std::vector<TLicenseCategory*>* categories)
{
    // Only the pointer is kept, so the list must stay alive as long as DG1 does; passing null
    // clears any categories set earlier.
    return store(resultData->categories, categories);
}

}  // namespace sorvane
