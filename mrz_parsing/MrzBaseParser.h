// The base class of every document parser. A parser reads one TMrzData,
// which it does not own and which must outlive it, and answers its result
// document. The library frees the parser at the next parse or at MRZ_Done.
#pragma once

#include <nlohmann/json.hpp>

#include "mrz_parsing/MrzData.h"

class TMrzBaseParser {
public:
    explicit TMrzBaseParser(TMrzData& data) : fRefData(&data) {}
    virtual ~TMrzBaseParser() = default;
    TMrzBaseParser(const TMrzBaseParser&) = delete;
    TMrzBaseParser& operator=(const TMrzBaseParser&) = delete;

    bool isExperimental() const { return FisExperimental; }
    void setExperimental(bool value) { FisExperimental = value; }

    // Runs once, right after the parser was built and chosen.
    virtual void postParse() {}
    // The result document; the library serialises it.
    virtual nlohmann::ordered_json asJson() = 0;

protected:
    TMrzData* fRefData;
    bool FisExperimental = false;
};
