// Turns the data elements of an eID card into the named values the main
// window reads like those of an MRZ or chip result: the eID's own labels
// renamed to the program's keys, the eID date form with its month names in
// Dutch, French and German, the gender codes and the card type names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/clients/uBrelmEIDReader.h"
#include "platform/clock.h"

namespace velmora {

class TScanEIDResultHandler;

struct TEIDNameTrans {
    const char* eidname;
    const char* intname;
};

class TScanEIDResultHandler {
public:
    // Reads `aReader`'s elements (not owned; it must outlive the handler).
    explicit TScanEIDResultHandler(TBrelmEIDReader* aReader);

    // Builds the values from the reader's elements: each label renamed by
    // the label table, each element that is not raw added; a key met again
    // takes the later value. The photo stays undecoded (the scan road has
    // it decoded off the main thread).
    void process();

    // "gendercode": the card's gender as M, F or X; "age": whole years from
    // the birth date to today, or "?" when the card has no birth date that
    // reads as a date; "code": "eid". Any other key: its value, else that of
    // `aSecKey`, else `current` (what the caller held before).
    std::string findValue(const std::string& aKey, const std::string& aSecKey = {},
                          const std::string& current = {}) const;
    // The value found as above (without the special keys) as "dd-mm-yyyy";
    // "" when it does not read as a date.
    std::string findDateValue(const std::string& aKey, const std::string& aSecKey = {},
                              const std::string& current = {}) const;
    // The birth date; 0 (no date) when missing or unreadable.
    plat::DateValue dob() const;
    // The reader holds at least one element.
    bool isvalid() const;

    // M gives M; F, V or W give F (any letter case); anything else X.
    static std::string convertGenderCode(const std::string& aCode);
    // "dd MONTH yyyy" (a month name or number between two blanks) or
    // "dd.mm.yyyy"; 0 (no date) when the parts make no date.
    static plat::DateValue parseEIDDate(const std::string& aDateStr);
    // The name of card type `aType` (language section "eid").
    static std::string cardTypeString(int32_t aType);

    std::string asJSON() const;
    void fromJSON(const std::string& aJson);

    // The values built by process(), by key.
    const std::map<std::string, std::string>& values() const { return convvals; }
    TBrelmEIDReader* reader() const { return scanner; }

private:
    const std::string* value(const std::string& key) const;

    TBrelmEIDReader* scanner;
    std::map<std::string, std::string> convvals;
};

// The labels renamed by process(); others keep their own text.
const std::vector<TEIDNameTrans>& EIDLabelTable();

}  // namespace velmora
