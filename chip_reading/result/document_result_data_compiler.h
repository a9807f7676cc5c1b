// What the passport and the licence result compilers share: the data object
// they work on (given or owned) and the setters of the fields every result
// data kind has. Each setter stores one field and returns the concrete
// compiler, so a chain can go on with that compiler's own setters.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "chip_reading/result/uDocumentResultData.h"

namespace sorvane {

// TSelf is the compiler deriving from this; TData its result data kind.
template <class TSelf, class TData>
class TDocumentResultDataCompiler {
public:
    TDocumentResultDataCompiler(const TDocumentResultDataCompiler&) = delete;
    TDocumentResultDataCompiler& operator=(const TDocumentResultDataCompiler&) = delete;

    // The same object on every call, not a copy.
    TData* compile() const { return resultData; }
    bool ownsData() const { return fDoFree; }

    TSelf& addChipMrz(std::string value) { return store(resultData->chipMRZ, std::move(value)); }
    TSelf& addIssuer(std::string value) { return store(resultData->issuer, std::move(value)); }
    TSelf& addFirstName(std::string value) { return store(resultData->firstName, std::move(value)); }
    TSelf& addLastName(std::string value) { return store(resultData->lastName, std::move(value)); }
    TSelf& addDocumentNumber(std::string value)
    {
        return store(resultData->documentNumber, std::move(value));
    }
    TSelf& addPersonalNumber(std::string value)
    {
        return store(resultData->personalNumber, std::move(value));
    }
    TSelf& addBirthDate(plat::DateValue value) { return store(resultData->birthDate, value); }
    TSelf& addExpirationDate(plat::DateValue value) { return store(resultData->expirationDate, value); }
    // Each kind declares its own gender and nationality fields.
    TSelf& addGender(std::string value) { return store(resultData->gender, std::move(value)); }
    TSelf& addNationality(std::string value) { return store(resultData->nationality, std::move(value)); }
    TSelf& addLDSVerion(std::string value) { return store(resultData->LDSVersion, std::move(value)); }
    // Appends (none is skipped); the image stays owned by its data group.
    TSelf& addFace(const TFaceImageInfo* face)
    {
        if (face) resultData->faceImages.push_back(face);
        return self();
    }
    TSelf& addDisplayImage(const TDisplayImageInfo* image)
    {
        if (image) resultData->displayImages.push_back(image);
        return self();
    }

protected:
    // With a data object the compiler works on it and leaves it alive; with
    // none it makes a new one and frees it when it is destroyed.
    explicit TDocumentResultDataCompiler(TData* aData)
        : fDoFree(aData == nullptr),
          fOwnData(aData ? nullptr : std::make_unique<TData>()),
          resultData(aData ? aData : fOwnData.get())
    {
    }
    ~TDocumentResultDataCompiler() = default;

    TSelf& self() { return static_cast<TSelf&>(*this); }
    template <class TField, class TValue>
    TSelf& store(TField& field, TValue&& value)
    {
        field = std::forward<TValue>(value);
        return self();
    }

private:
    bool fDoFree;
    std::unique_ptr<TData> fOwnData;

protected:
    // Declared after the two above, which it is initialised from.
    TData* const resultData;
};

}  // namespace sorvane
