// What the result tests build: MRZ texts with their check digits, MRZ result
// documents written by the rules of the MRZ library's result document, an
// MRZ parser that answers with those documents, and whole sets of chip files
// (a passport and an EU driving licence) with their EF.SOD signed at test
// time. The scenarios that both the fake-parser and the real-library test
// programs run are declared here too.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chip_reading/result/uDocumentResultData.h"
#include "tests/chip_reading/support/image_fixtures.h"

namespace resfix {

using chipfix::Bytes;

// A TD3 (passport) MRZ. Fields are given as the MRZ writes them (fillers
// for blanks); check digits are computed.
struct Td3 {
    std::string code = "P<";
    std::string issuer = "UTO";
    std::string surname;  // "ERIKSSON"
    std::string given;    // "ANNA<MARIA"
    std::string number;   // up to 9 characters
    std::string nationality = "UTO";
    std::string birth;  // YYMMDD
    std::string sex;
    std::string expiry;    // YYMMDD
    std::string personal;  // up to 14 characters
};

// The ICAO Doc 9303 specimen passport (ERIKSSON, ANNA MARIA).
Td3 specimen();
// Another holder, so the chip's MRZ differs from the host's.
Td3 chipHolder();

// The 88 characters, without a line break.
std::string mrzOf(const Td3& t);
// The two lines joined by CR LF, as a scanner gives them.
std::string linesOf(const Td3& t);
// The key MRZ: number, birth date and expiry date with their digits.
std::string kmrzOf(const Td3& t);
// "dd-mm-yyyy" as the library writes the dates (today fixed in 2024).
std::string dateText(const std::string& yymmdd, bool birth);
// The date value of "dd-mm-yyyy".
plat::DateValue dateValue(const std::string& ddmmyyyy);
// Fillers as blanks, each word capitalised ("ANNA<MARIA" -> "Anna Maria").
std::string niceName(const std::string& field);

// An MRZ result document of a TD3 passport. With blankGiven the given
// names are left out of "data" as for a holder without them.
std::string icaoDocument(const Td3& t, bool blankGiven = false);
// The result document of a one-line EU licence ("EUDL_NLD", "EUDL_FRA").
std::string eudlDocument(const std::string& line, const std::string& parserType,
                         const std::string& documentNumber);
// The error document for an MRZ no parser accepts.
std::string errorDocument();

// A 30-character Dutch licence line with a number that passes the
// licence's digit-sum test and a correct composite digit.
std::string dutchLicenceLine(const std::string& number = "1234567890");
// A French licence line (short composite and composite digits right).
std::string frenchLicenceLine();

// Answers each MRZ text with the document given for it, any other text
// with the error document; remembers the texts it was given.
class FakeMrzParser {
public:
    void add(const std::string& mrz, std::string document) { fDocuments[mrz] = std::move(document); }
    sorvane::TMrzParser parser();
    const std::vector<std::string>& seen() const { return fSeen; }

private:
    std::map<std::string, std::string> fDocuments;
    std::vector<std::string> fSeen;
};

// The bytes of a chip's files by name ("COM", "SOD", "DG1", ...).
using ChipFiles = std::map<std::string, Bytes>;

// A passport: EF.COM (LDS 01.07, Unicode 04.00.00), DG1 with the given
// MRZ, DG2 with two face records of one JPEG each (64 x 48, then 32 x 24),
// DG7 with a displayed portrait and a displayed signature, DG15 with an EC
// key, and EF.SOD over them.
ChipFiles passportFiles(const std::string& dg1Mrz);

// The values an EU licence's chip holds.
struct Licence {
    std::string surname = "Jansen";
    std::string otherNames = "Pieter";
    std::string gender = "1";
    std::string nationality = "NLD";
    std::string placeOfBirth = "Utrecht";
    std::string documentNumber = "5123456789";
    // DG11 (Dutch national data); an empty text leaves the element out.
    std::string bsn = "999999990";
    std::string dg11Gender = " ";
    std::string dg11Nationality;
    std::string dg11PlaceOfBirth = "  ";
    std::string icaoFirst = "PIETER";
    std::string icaoLast = "JANSEN";
    std::string gbaFirst = "Pieter";
    std::string gbaLast = "Jansen";
    std::string countryOfBirth = "NLD";
    std::string sai = "NLD5123456789";
};

// An EU licence: EF.COM (LDS 1.0), DG1 (holder data; categories B with its
// undated restriction 78, then AM), DG5 (a JPEG signature), DG6 (one face,
// 40 x 30), DG11, DG12 and EF.SOD over them.
ChipFiles licenceFiles(const Licence& l);

}  // namespace resfix
