/*
 * Collects a passport's or identity card's files and turns them into result data through the
 * compiler. addCom and addSod keep a file only as its checked ICAO type. Data groups are stored
 * and looked up through kSlots. disect passes EF.COM's versions, DG1's MRZ, DG2's faces and DG7's
 * images to the compiler, and compile then gives the result.
 */
#include "chip_reading/result/uICAOCardFileDisector.h"

#include "chip_reading/icao/icao_file_table.h"
#include "chip_reading/result/uDataUtils.h"

namespace sorvane {

TICAOCardFileDisector::TICAOCardFileDisector(TICAODocumentResultData* resData)
    : resultCompiler(std::make_unique<TICAODocumentResultDataCompiler>(resData))
{
}

TICAOCardFileDisector::~TICAOCardFileDisector() = default;

void TICAOCardFileDisector::addCom(TCOMFileBase* comFile)
{
    com = checkedFile<TICAOCOMFile>(comFile, "TICAOCOMFile");
}

void TICAOCardFileDisector::addSod(TSodFileBase* sodFile)
{
    sod = checkedFile<TICAOSODFile>(sodFile, "TICAOSODFile");
}

bool TICAOCardFileDisector::addDataGroup(int32_t dgNum, std::unique_ptr<TDataGroup>& dgFile)
{
    return takeIntoSlot(*this, kSlots, icaoFileTable(), dgNum, dgFile);
}

const TDataGroup* TICAOCardFileDisector::getDataGroup(int32_t dgNum) const
{
    return groupInSlot(*this, kSlots, dgNum);
}

TDocumentResultData* TICAOCardFileDisector::disect()
{
    TICAODocumentResultDataCompiler& c = *resultCompiler;
    // Without EF.COM no versions are passed to the compiler.
    if (com) c.addLDSVerion(com->LDSVersion()).addUnicodeVersion(com->UnicodeVersion());

    // The chip's MRZ is what DG1 holds, parsed or not, so a chip whose MRZ
    // differs from the scanned one shows as a difference, never as nothing
    // to compare.
    if (dg1File && !dg1File->MRZ().empty()) c.addChipMrz(dg1File->MRZ());
    // An MRZ that did not parse (an error document) gives no fields: the
    // host's MRZ values stay.
    if (dg1File && dg1File->mrzRes && dg1File->mrzRes->IsValid()) {
        const lintara::TLintaraResult& mrz = *dg1File->mrzRes;
        const std::string firstName = mrz.dataValue("firstname");
        // The full name is built from the raw values, not from the nice names. Example: "ANNA
        // MARIA" and "ERIKSSON" give "ANNA MARIA ERIKSSON"; with an empty first name the trim
        // removes the blank from the join.
        const std::string lastName = mrz.dataValue("lastname");
        // rawMRZ takes the chip's text only here, after a valid parse. A DG1 that does not parse
        // leaves the host's rawMRZ, while chipMRZ still gets the chip's text.
        c.addRawMrz(dg1File->MRZ())
            .addDocCode(mrz.dataValue("documentcode"))
            .addDocSubCode(mrz.dataValue("documentsubcode"))
            .addIssuer(mrz.dataValue("issuercode"))
            .addFirstName(firstName)
            .addLastName(lastName)
            .addFullName(trimBlanks(firstName + " " + lastName))
            .addDocumentNumber(mrz.dataValue("documentnumber"))
            .addPersonalNumber(mrz.dataValue("personalnumber"))
            .addBirthDate(mrz.DateOfBirth())
            .addExpirationDate(mrz.DateOfExpiry())
            .addNationality(mrz.dataValue("nationalitycode"))
            .addGender(mrz.dataValue("gendercode"))
            .addOptionalData2(mrz.dataValue("optional2"))
            .addRefugeeID(mrz.RefugeeDocCode())
            .addRefugeeName(mrz.RefugeeDocName())
            .addRefugeeDesc(mrz.RefugeeDocDesc());
    }

    // Faces and images are passed as pointers only; dg2File and dg7File keep ownership of them.
    if (dg2File)
        for (const TFaceImageInfo* face : dg2File->faceImages()) c.addFace(face);
    if (dg7File)
        for (const auto& image : dg7File->imageInfos) c.addDisplayImage(image.get());
    return c.compile();
}

}  // namespace sorvane
