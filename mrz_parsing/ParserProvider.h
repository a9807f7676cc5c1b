// Providers: each document format has one. A provider answers whether it
// accepts an MRZ text, judging only by the number of lines, the characters
// per line and a few fixed characters, and builds the parser for it. The
// registry (MrzParserHandler) asks them in the order of parserProviderTable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzData.h"

namespace lintara {

class TParserProvider {
public:
    virtual ~TParserProvider() = default;
    virtual bool canParse(const TMrzData& data) = 0;
    // A new parser, owned by the caller; it keeps reading (and correcting)
    // data, which must outlive it. May give none.
    virtual std::unique_ptr<TMrzBaseParser> performParse(TMrzData& data) = 0;

    bool isExperimental = false;
};

// Builds the parser of one document format.
using TParserBuilder = std::unique_ptr<TMrzBaseParser> (*)(TMrzData& data);

// A provider of the registry table: its acceptance rule is its own class's,
// the parser comes from the builder the table gives it.
class TDocumentProvider : public TParserProvider {
public:
    explicit TDocumentProvider(TParserBuilder builder) : fBuilder(builder) {}
    std::unique_ptr<TMrzBaseParser> performParse(TMrzData& data) override;

private:
    TParserBuilder fBuilder;
};

// --- Shape tests shared by the rules (positions 0-based) --------------------

// Exactly `lines` lines of `chars` characters each.
bool mrzHasShape(const TMrzData& data, int32_t lines, int32_t chars);
// Line `line` exists and begins with `prefix` (exact comparison).
bool mrzLineStartsWith(const TMrzData& data, int32_t line, std::string_view prefix);

// --- The fourteen providers, in registration order ---------------------------

// 3 lines of 29, 30 or 33, line 1 begins "D<ABW" (Aruban licence).
class TPPDLABW : public TDocumentProvider {
public:
    using TDocumentProvider::TDocumentProvider;
    bool canParse(const TMrzData& data) override;
};
// 3 lines of 30.
class TPPTD1 : public TDocumentProvider {
public:
    using TDocumentProvider::TDocumentProvider;
    bool canParse(const TMrzData& data) override;
};
// 2 lines of 36, line 1 begins "IDFRA".
class TPPTD2FRA : public TDocumentProvider {
public:
    using TDocumentProvider::TDocumentProvider;
    bool canParse(const TMrzData& data) override;
};
// 2 lines of 36.
class TPPTD2 : public TDocumentProvider {
public:
    using TDocumentProvider::TDocumentProvider;
    bool canParse(const TMrzData& data) override;
};
// 2 lines of 44, line 1 begins "CRFRA".
class TPPVHREGFRA : public TDocumentProvider {
public:
    using TDocumentProvider::TDocumentProvider;
    bool canParse(const TMrzData& data) override;
};
// 2 lines of 44; line 1 begins "V", its 5th character is "<" and characters
// 2 to 4 read as a decimal number above 0 (a text that is no number counts -1).
class TPPAUSVISA : public TDocumentProvider {
public:
    using TDocumentProvider::TDocumentProvider;
    bool canParse(const TMrzData& data) override;
};
// 2 lines of 44.
class TPPTD3 : public TDocumentProvider {
public:
    using TDocumentProvider::TDocumentProvider;
    bool canParse(const TMrzData& data) override;
};
// 2 lines of 34, line 1 begins "I<SVK".
class TPPSVK2x34 : public TDocumentProvider {
public:
    using TDocumentProvider::TDocumentProvider;
    bool canParse(const TMrzData& data) override;
};
// 1 line of 30 that begins "D" (any EU driving licence).
class TPPEDL : public TDocumentProvider {
public:
    using TDocumentProvider::TDocumentProvider;
    bool canParse(const TMrzData& data) override;
};
// The licence rule, and the line begins "D1NLD".
class TPPEDLNLD : public TPPEDL {
public:
    using TPPEDL::TPPEDL;
    bool canParse(const TMrzData& data) override;
};
// The licence rule; 2nd and 18th characters "<", 15th to 17th letters A-Z.
class TPPEDLIRL : public TPPEDL {
public:
    using TPPEDL::TPPEDL;
    bool canParse(const TMrzData& data) override;
};
// The licence rule, and the line begins "D1FRA".
class TPPEDLFRA : public TPPEDL {
public:
    using TPPEDL::TPPEDL;
    bool canParse(const TMrzData& data) override;
};
// 2 lines of 30, line 1 begins "FA" (Swiss licence).
class TPPDLCHE : public TDocumentProvider {
public:
    using TDocumentProvider::TDocumentProvider;
    bool canParse(const TMrzData& data) override;
};
// 2 or 3 lines of 38, line 1 begins "DRPOL". Its builder picks the two- or
// three-line parser by the line count.
class TPPVHREGPOL : public TDocumentProvider {
public:
    using TDocumentProvider::TDocumentProvider;
    bool canParse(const TMrzData& data) override;
};

// --- The registry table --------------------------------------------------------

// One row per document format, in order of precedence (the first provider
// that accepts a text wins). A row whose parser is not part of the library
// (make is null) is left out of the registry.
struct TParserProviderEntry {
    std::string_view name;  // the provider class, "TPPTD1"
    bool experimental;      // only while enableexperimental is on
    std::unique_ptr<TParserProvider> (*make)();
};

std::span<const TParserProviderEntry> parserProviderTable();

}  // namespace lintara
