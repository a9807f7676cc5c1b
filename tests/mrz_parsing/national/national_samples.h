// Zones of the national identity cards and of the experimental formats.
// None is a real person's: the French and Slovak cards are synthetic texts
// in the cards' published layouts with correct check digits, except the
// published French specimen, whose fields are fictitious.
#pragma once

#include <string>
#include <vector>

namespace national {

inline std::string lines(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) text += (i ? "\n" : "") + items[i];
    return text;
}

// `text` followed by fillers up to `width` characters.
inline std::string fill(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), '<');
}

// A French card with an administrative code whose last character is the
// check digit of the five before it.
const std::string kFraCard =
    lines({"IDFRADUPONT<MARTIN<<<<<<<<<<<<751047", "0706751234564JEAN<<PIERRE<<8003155M9"});
// A French card without an administrative code: line 1 ends in 25 fillers,
// which count in the check digit over both lines.
const std::string kFraCardNoCode =
    lines({"IDFRAMARTIN<<<<<<<<<<<<<<<<<<<<<<<<<", "1203920042171CLAIRE<<<<<<<<0205148F9"});
// The published specimen of the card.
const std::string kFraSpecimen =
    lines({"IDFRABERTHIER<<<<<<<<<<<<<<<<<<<<<<<", "8806923102858CORINNE<<<<<<<6512068F6"});

const std::string kSvkCard =
    lines({"I<SVKNOVAK<<JAN<<<<<<<<<<<<<<<<<<<", "AB12345671SVK8001014M3001019123445"});

const std::string kVehicleFra =
    lines({"CRFRAAB123CD0VF1AAAAA12345678942001159M10ABC", "1234RENAULT<<<<<<<CLIO<<<<<<<<<1234567890102"});
const std::string kVehiclePol2 = lines({fill("DRPOL", 38), fill("ABC", 38)});
const std::string kVehiclePol3 = lines({fill("DRPOL", 38), fill("ABC", 38), fill("DEF", 38)});
const std::string kAusVisa =
    lines({"V123<567890122SMITH<<JOHN<<<<<<<<<<<<<<<<<<<", "PA1234567<<<<<AUS<800101MTU<<<<<<<<<<<<<<<<<"});
const std::string kArubaLicence = lines({fill("D<ABW1234567", 30), fill("", 30), fill("", 30)});

}  // namespace national
