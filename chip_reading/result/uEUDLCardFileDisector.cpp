/*
 * Collects an EU driving licence's files and turns them into result data through the compiler.
 * addCom and addSod keep a file only as its checked licence type. Data groups are stored and
 * looked up through kSlots. disect passes the kept groups to the compiler in a fixed order and
 * then calls compile: DG1 goes first so that DG11's values can overwrite it, and DG12 goes last.
 */
#include "chip_reading/result/uEUDLCardFileDisector.h"

#include "chip_reading/eudl/eudl_file_table.h"
#include "chip_reading/result/uDataUtils.h"

namespace sorvane {

std::string eudlChipMrz(const std::string& sai)
{
    const std::string text = "D" + sai;
    // A SAI outside the MRZ alphabet can make the digit negative; it is
    // written as the byte it wraps to.
    const auto digit = static_cast<uint8_t>(calcMrzCheckDigit(text));
    return text + std::to_string(digit);
}

TEUDLCardFileDisector::TEUDLCardFileDisector(TEUDLDocumentResultData* resData)
    : resultCompiler(std::make_unique<TEUDLDocumentResultDataCompiler>(resData))
{
}

TEUDLCardFileDisector::~TEUDLCardFileDisector() = default;

void TEUDLCardFileDisector::addCom(TCOMFileBase* comFile)
{
    com = checkedFile<TEUDLCOMFile>(comFile, "TEUDLCOMFile");
}

void TEUDLCardFileDisector::addSod(TSodFileBase* sodFile)
{
    sod = checkedFile<TEUDLSodFile>(sodFile, "TEUDLSodFile");
}

bool TEUDLCardFileDisector::addDataGroup(int32_t dgNum, std::unique_ptr<TDataGroup>& dgFile)
{
    return takeIntoSlot(*this, kSlots, eudlFileTable(), dgNum, dgFile);
}

const TDataGroup* TEUDLCardFileDisector::getDataGroup(int32_t dgNum) const
{
    return groupInSlot(*this, kSlots, dgNum);
}

TDocumentResultData* TEUDLCardFileDisector::disect()
{
    TEUDLDocumentResultDataCompiler& c = *resultCompiler;
    if (com) c.addLDSVerion(com->LDSVersion());

    // Without parsed holder data DG1 passes nothing, not even its categories.
    if (dg1File && dg1File->fHolderData) {
        const TDG1LicenseHolderData& h = *dg1File->fHolderData;
        // The categories go in as a pointer to DG1's nested category data, or as null when DG1 has
        // none.
        c.addIssuer(h.IssuingMember)
            .addIssuerMember(h.Issuer)
            .addLastName(h.SurName)
            .addFirstName(h.OtherNames)
            .addBirthDate(h.DateOfBirth)
            .addPlaceOfBirth(h.PlaceOfBirth)
            .addNationality(h.Nationality)
            .addGender(h.Gender)
            .addIssueDate(h.IssueDate)
            .addExpirationDate(h.ExpirationDate)
            .addApprovalNumber(h.AprovalNumber)
            .addAdminNumber(h.AdminNumber)
            .addDocumentNumber(h.DocumentNumber)
            .addResidence(h.Residence)
            .addCategories(dg1File->fLicenseCategories ? &dg1File->fLicenseCategories->getNested() : nullptr);
    }

    // Only pointers are handed over; the images stay owned by dg5File and dg6File.
    if (dg5File && dg5File->dispImage) c.addDisplayImage(dg5File->dispImage.get());
    if (dg6File)
        for (const TFaceImageInfo* face : dg6File->faceImages()) c.addFace(face);

    if (dg11File) {
        // Only values that say something replace what DG1 gave; the value is
        // stored as the chip holds it.
        const auto given = [](const std::string& value) { return !trimBlanks(value).empty(); };
        const TEUDLDG11File& n = *dg11File;
        if (given(n.Bsn)) c.addPersonalNumber(n.Bsn);
        if (given(n.PlaceOfBirth)) c.addPlaceOfBirth(n.PlaceOfBirth);
        if (given(n.Nationality)) c.addNationality(n.Nationality);
        if (given(n.Gender)) c.addGender(n.Gender);
        if (given(n.Firstname_ICAO)) c.addICAOFirstNames(n.Firstname_ICAO);
        if (given(n.Surname_ICAO)) c.addICAOLastNames(n.Surname_ICAO);
        if (given(n.Firstname_GBA)) c.addGBAFirstNames(n.Firstname_GBA);
        if (given(n.Surname_GBA)) c.addGBALastNames(n.Surname_GBA);
        if (given(n.CountryOfBirth)) c.addCountryOfBirth(n.CountryOfBirth);
    }

    // Example: SAI "123" gives "D123", with values 13,1,2,3 weighted 7,3,1,7 for 91+3+2+21 = 117,
    // so the chip MRZ is "D1237".
    if (dg12File) c.addSAI(dg12File->sai).addChipMrz(eudlChipMrz(dg12File->sai));
    return c.compile();
}

}  // namespace sorvane
