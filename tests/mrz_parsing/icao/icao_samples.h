// MRZ texts of ICAO 9303 specimens and worked examples, and a small builder
// for variants with check digits of their own (computed here, apart from the
// library, so a fault in its check-digit code cannot hide in both).
#pragma once

#include <string>
#include <string_view>

namespace icao {

// TD3 passport specimen.
inline const std::string kTD3 =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\n"
    "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
// The passport of the BAC worked example: a document number of eight
// characters and a filler.
inline const std::string kTD3BacExample =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\n"
    "L898902C<3UTO6908061F9406236ZE184226B<<<<<14";
// MRV-A visa (parsed by the TD3 parser).
inline const std::string kMRVA =
    "V<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\n"
    "L8988901C4XXX4009078F96121096ZE184226B<<<<<<";
// TD1 identity card specimen.
inline const std::string kTD1 =
    "I<UTOD231458907<<<<<<<<<<<<<<<\n"
    "7408122F1204159UTO<<<<<<<<<<<6\n"
    "ERIKSSON<<ANNA<MARIA<<<<<<<<<<";
// TD1 with a long document number (D23145890734, check digit 9) from the
// BAC worked example.
inline const std::string kTD1Long =
    "I<UTOD23145890<7349<<<<<<<<<<<\n"
    "3407127M9507122UTO<<<<<<<<<<<2\n"
    "STEVENSON<<PETER<JOHN<<<<<<<<<";
// TD2 specimen.
inline const std::string kTD2 =
    "I<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<\n"
    "D231458907UTO7408122F1204159<<<<<<<6";
// The long document number in the TD2 layout.
inline const std::string kTD2Long =
    "I<UTOSTEVENSON<<PETER<JOHN<<<<<<<<<<\n"
    "D23145890<UTO3407127M95071227349<<<8";
// MRV-B visa (parsed by the TD2 parser).
inline const std::string kMRVB =
    "V<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<\n"
    "L8988901C4XXX4009078F9612109<<<<<<<<";
// Dutch passport specimen: personal number 999999990 passes the 11-test.
inline const std::string kTD3Dutch =
    "P<NLDDE<BRUIJN<<WILLEKE<LISELOTTE<<<<<<<<<<<\n"
    "SPECI20142NLD6503101F2403096999999990<<<<<84";

inline int charValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 0;
}

inline char checkDigit(std::string_view data)
{
    static const int weights[3] = {7, 3, 1};
    int sum = 0;
    for (size_t i = 0; i < data.size(); ++i) sum += charValue(data[i]) * weights[i % 3];
    return static_cast<char>('0' + sum % 10);
}

inline std::string padded(std::string text, size_t n)
{
    text.resize(n, '<');
    return text;
}

// A TD3 passport with every check digit computed.
struct TD3Fields {
    std::string code = "P<";
    std::string issuer = "UTO";
    std::string name = "ERIKSSON<<ANNA<MARIA";
    std::string number = "L898902C3";
    std::string nationality = "UTO";
    std::string birth = "740812";
    std::string sex = "F";
    std::string expiry = "120415";
    std::string personal = "ZE184226B";
};

inline std::string makeTD3(const TD3Fields& f)
{
    const std::string line1 = padded(f.code + f.issuer + f.name, 44);
    const std::string num = padded(f.number, 9);
    const std::string opt = padded(f.personal, 14);
    std::string line2 = num + checkDigit(num) + f.nationality + f.birth + checkDigit(f.birth) + f.sex +
                        f.expiry + checkDigit(f.expiry) + opt + checkDigit(opt);
    const std::string composite = line2.substr(0, 10) + line2.substr(13, 7) + line2.substr(21, 22);
    line2 += checkDigit(composite);
    return line1 + "\n" + line2;
}

}  // namespace icao
