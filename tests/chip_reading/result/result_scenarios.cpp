/*
 * Drives a whole passport read and a whole EU licence read through a given MRZ parser. Each one
 * fills the result data from the host's MRZ, then builds COM, SOD and data-group objects from the
 * fixture chip files. It hands them to a card file disector and checks what `disect` writes back
 * into the same data object. The data object is made first and given to the disector by pointer.
 * COM and SOD go in as raw pointers whose owners outlive the disector, while each data group is
 * moved into it. After `disect`, chip values replace the host's, except for the access key (and,
 * for a licence, the raw MRZ and document code).
 */
#include "result_scenarios.h"

#include <gtest/gtest.h>

#include "chip_reading/result/uEUDLCardFileDisector.h"
#include "chip_reading/result/uICAOCardFileDisector.h"
#include "result_fixtures.h"

using namespace sorvane;

namespace resfix {

namespace {

// Makes a data group of class T and hands it to the disector, which must
// keep it.
template <class T, class... Args>
void addGroup(TCardFileDisector& disector, int32_t number, const Bytes& bytes, Args&&... args)
{
    // `Create` takes the bytes plus any extra constructor arguments (the passport DG1 also needs
    // the parser).
    std::unique_ptr<TDataGroup> file = T::Create(bytes, std::forward<Args>(args)...);
    // `addDataGroup` takes the `unique_ptr` by reference and must move out of it, so the next
    // check finding it null shows the group now belongs to the disector.
    EXPECT_TRUE(disector.addDataGroup(number, file)) << number;
    EXPECT_EQ(file, nullptr) << number;
}

}  // namespace

void passportRead(const TMrzParser& parser)
{
    const Td3 host = specimen();
    const Td3 chip = chipHolder();

    TICAODocumentResultData data(parser);
    // The host MRZ arrives as two CR LF lines plus a trailing CR LF, yet `rawMRZ` must come out as
    // the 88 characters with no break.
    data.fromOCR(linesOf(host) + "\r\n");
    EXPECT_EQ(data.docType, docICAO);
    EXPECT_EQ(data.rawMRZ, mrzOf(host));
    EXPECT_EQ(data.kMRZ, kmrzOf(host));
    EXPECT_EQ(data.docCode, "P");
    EXPECT_EQ(data.docSubCode, "<");
    EXPECT_EQ(data.issuer, "UTO");
    EXPECT_EQ(data.firstName, "Anna Maria");
    EXPECT_EQ(data.lastName, "Eriksson");
    EXPECT_EQ(data.fullName, "Anna Maria Eriksson");
    EXPECT_EQ(data.documentNumber, "L898902C3");
    EXPECT_EQ(data.personalNumber, "ZE184226B");
    EXPECT_EQ(data.birthDate, dateValue("12-08-1974"));
    EXPECT_EQ(data.expirationDate, dateValue("15-04-2012"));
    EXPECT_EQ(data.gender, "F");
    EXPECT_EQ(data.nationality, "UTO");
    EXPECT_EQ(data.refugeeID, "N/A");
    // `holderAge` is checked against the host birth date here and against the chip's after
    // `disect`, so the age follows whichever birth date the data currently holds.
    EXPECT_EQ(data.holderAge(), 49);
    EXPECT_TRUE(data.chipMRZ.empty());

    // The chip's DG1 carries a different holder, so every field the chip overwrites shows up as a
    // changed value.
    const ChipFiles files = passportFiles(mrzOf(chip));
    const auto com = TICAOCOMFile::Create(files.at("COM"));
    const auto sod = TICAOSODFile::Create(files.at("SOD"));
    {
        // The braces end the disector before the final check, which shows the data object outlives
        // it.
        TICAOCardFileDisector disector(&data);
        disector.addCom(com.get());
        disector.addSod(sod.get());
        EXPECT_EQ(disector.getCom(), com.get());
        EXPECT_EQ(disector.getSod(), sod.get());
        addGroup<TICAODG1File>(disector, 1, files.at("DG1"), parser);
        addGroup<TICAODG2File>(disector, 2, files.at("DG2"));
        addGroup<TICAODG7File>(disector, 7, files.at("DG7"));
        addGroup<TICAODG15File>(disector, 15, files.at("DG15"));

        // `disect` returns the same data pointer it was constructed with.
        ASSERT_EQ(disector.disect(), &data);
        const std::string chipLines = linesOf(chip);
        // After `disect`, `rawMRZ` holds the chip's two lines joined by CR LF, not the
        // 88-character host form it held before.
        EXPECT_EQ(data.rawMRZ, chipLines);
        EXPECT_EQ(data.chipMRZ, chipLines);
        EXPECT_EQ(data.kMRZ, kmrzOf(host)) << "the access key stays the host's";
        EXPECT_EQ(data.issuer, "NLD");
        EXPECT_EQ(data.firstName, "Jan Pieter");
        EXPECT_EQ(data.lastName, "Van Der Berg");
        EXPECT_EQ(data.fullName, "Jan Pieter Van Der Berg");
        EXPECT_EQ(data.documentNumber, "NX1234567");
        // The chip holder has no personal number, and the host's "ZE184226B" is still replaced by
        // the chip's empty one.
        EXPECT_EQ(data.personalNumber, "");
        EXPECT_EQ(data.birthDate, dateValue("15-03-1985"));
        EXPECT_EQ(data.expirationDate, dateValue("01-01-2030"));
        EXPECT_EQ(data.gender, "M");
        EXPECT_EQ(data.nationality, "NLD");
        EXPECT_EQ(data.holderAge(), 39);
        EXPECT_EQ(data.LDSVersion, "01.07");
        EXPECT_EQ(data.UnicodeVersion, "04.00.00");

        // Face images keep DG2's record order (64 wide, then 32), and display images keep DG7's
        // (portrait, then signature).
        ASSERT_EQ(data.faceImages.size(), 2u);
        EXPECT_EQ(data.faceImages[0]->width, 64u);
        EXPECT_EQ(data.faceImages[1]->width, 32u);
        EXPECT_EQ(data.faceImages[0]->mimetype, "image/jpeg");
        ASSERT_EQ(data.displayImages.size(), 2u);
        EXPECT_EQ(data.displayImages[0]->title, "feat_img_portrait");
        EXPECT_EQ(data.displayImages[1]->title, "feat_img_signature");
        // The images can be read while the disector lives.
        EXPECT_NE(data.faceImages[1]->asJpeg(), nullptr);
    }
    // The disector's end leaves the data object alive (it did not own it).
    EXPECT_EQ(data.documentNumber, "NX1234567");
}

void licenceRead(const TMrzParser& parser, const std::string& line)
{
    // The key is characters 1 to 28 of the 30-character line, with trailing fillers cut off.
    std::string key = line.substr(1, 28);
    while (!key.empty() && key.back() == '<') key.pop_back();

    TEUDLDocumentResultData data(parser);
    data.fromOCR(line);
    EXPECT_EQ(data.docType, docEUEDL);
    EXPECT_EQ(data.rawMRZ, line);
    EXPECT_EQ(data.kMRZ, key);
    EXPECT_EQ(data.docCode, "D");
    EXPECT_EQ(data.docSubCode, "1");
    EXPECT_EQ(data.issuer, "NLD");
    EXPECT_EQ(data.documentNumber, "1234567890");
    // Nothing else comes from a licence's MRZ.
    EXPECT_EQ(data.lastName, "");
    // A birth date of 0 stands for "not set", which is why `holderAge` gives no value.
    EXPECT_EQ(data.birthDate, 0);
    EXPECT_EQ(data.holderAge(), std::nullopt);

    const Licence licence;
    const ChipFiles files = licenceFiles(licence);
    const auto com = TEUDLCOMFile::Create(files.at("COM"));
    const auto sod = TEUDLSodFile::Create(files.at("SOD"));
    // This disector lives until the end of the function, unlike the passport scenario's scoped
    // one.
    TEUDLCardFileDisector disector(&data);
    disector.addCom(com.get());
    disector.addSod(sod.get());
    addGroup<TEUDLDG1File>(disector, 1, files.at("DG1"));
    addGroup<TEUDLDG5File>(disector, 5, files.at("DG5"));
    addGroup<TEUDLDG6File>(disector, 6, files.at("DG6"));
    addGroup<TEUDLDG11File>(disector, 11, files.at("DG11"));
    addGroup<TEUDLDG12File>(disector, 12, files.at("DG12"));

    ASSERT_EQ(disector.disect(), &data);
    // The host's MRZ keeps these.
    EXPECT_EQ(data.rawMRZ, line);
    EXPECT_EQ(data.kMRZ, key);
    EXPECT_EQ(data.docCode, "D");
    EXPECT_EQ(data.docSubCode, "1");
    // DG1.
    EXPECT_EQ(data.issuer, "NLD");
    EXPECT_EQ(data.issuerMember, "Gemeente Utrecht");
    EXPECT_EQ(data.lastName, "Jansen");
    EXPECT_EQ(data.firstName, "Pieter");
    EXPECT_EQ(data.birthDate, dateValue("15-03-1985"));
    EXPECT_EQ(data.issueDate, dateValue("01-02-2015"));
    EXPECT_EQ(data.expirationDate, dateValue("01-02-2025"));
    EXPECT_EQ(data.approvalnum, "TA-9");
    EXPECT_EQ(data.adminNumber, "ADM-1");
    EXPECT_EQ(data.documentNumber, "5123456789");
    EXPECT_EQ(data.residence, "Utrecht");
    EXPECT_EQ(data.holderAge(), 39);
    // DG11: blank values keep DG1's, given ones replace.
    EXPECT_EQ(data.gender, "1");
    EXPECT_EQ(data.placeOfBirth, "Utrecht");
    EXPECT_EQ(data.nationality, "NLD");
    EXPECT_EQ(data.personalNumber, "999999990");
    EXPECT_EQ(data.addICAOFirstnames, "PIETER");
    EXPECT_EQ(data.addICAOLastNames, "JANSEN");
    EXPECT_EQ(data.addGBAFirstnames, "Pieter");
    EXPECT_EQ(data.addGBALastNames, "Jansen");
    EXPECT_EQ(data.countryOfBirth, "NLD");
    // DG12.
    EXPECT_EQ(data.sai, licence.sai);
    // The chip MRZ of a licence is derived from the SAI that DG12 holds.
    EXPECT_EQ(data.chipMRZ, eudlChipMrz(licence.sai));
    // Never from a licence's chip.
    EXPECT_EQ(data.fullName, "");
    EXPECT_EQ(data.UnicodeVersion, "");
    EXPECT_EQ(data.getFullName(), "Pieter Jansen");
    EXPECT_EQ(data.LDSVersion, "1.0");

    // Categories keep DG1's order, B then AM. B's undated restriction text joins its parts with CR
    // LF.
    ASSERT_NE(data.categories, nullptr);
    ASSERT_EQ(data.categories->size(), 2u);
    EXPECT_EQ((*data.categories)[0]->catid, "B");
    EXPECT_EQ((*data.categories)[0]->getDisectedLimitDesc(),
              "01.06\r\nBril of contactlenzen\r\n78\r\nAlleen geldig voor voertuigen met automatische "
              "schakeling.");
    EXPECT_EQ((*data.categories)[1]->catid, "AM");
    ASSERT_EQ(data.faceImages.size(), 1u);
    EXPECT_EQ(data.faceImages[0]->width, 40u);
    ASSERT_EQ(data.displayImages.size(), 1u);
    EXPECT_EQ(data.displayImages[0]->title, "feat_img_signature");
    EXPECT_EQ(data.displayImages[0]->mimetype, "image/jpeg");
}

}  // namespace resfix
