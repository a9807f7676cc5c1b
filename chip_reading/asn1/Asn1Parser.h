// A tolerant BER parser that turns bytes into a tree of elements, used
// wherever the chip library walks a DER structure by position (EF.SOD,
// security infos, public keys), with the way back (re-encoding) and value
// previews for the text dump.
//
// Tolerant: OCTET STRING and BIT STRING contents become child elements when,
// and only when, they form a complete run of elements; a constructed element
// whose contents do not parse becomes a leaf that keeps its bytes. Malformed
// input never raises: an element that does not fit is not produced and the
// list it belongs to ends there. Nesting is bounded (kAsn1MaxDepth), so chip
// data cannot exhaust the stack.
//
// The descriptions of object identifiers and APPLICATION tags come from the
// optional files "OID.def" and "APP.def" beside the host program, read once
// per process and shared by every element.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chip_reading/asn1/Asn1Utils.h"

namespace sorvane {

// Elements deeper than this keep their content as bytes (levels 0 to 63).
constexpr int32_t kAsn1MaxDepth = 64;

// --- description files ------------------------------------------------------

// One "key,description" file. A line is split at its first comma, both halves
// trimmed of blanks and control characters; lines without a comma are
// skipped; the first line with a key wins. A byte-order mark selects UTF-8 or
// UTF-16 (LE/BE); otherwise the text is taken as UTF-8.
class TAsn1DescTable {
public:
    struct Entry {
        std::string key;
        std::string desc;
    };
    TAsn1DescTable() = default;  // empty, as for a missing file
    void loadFile(const std::string& path);
    void loadText(std::string_view fileBytes);
    std::string descFor(std::string_view key) const;
    const std::vector<Entry>& entries() const { return fEntries; }

private:
    std::vector<Entry> fEntries;
    std::unordered_map<std::string, size_t> fIndex;
};

class TAsn1OIDs : public TAsn1DescTable {
public:
    // The process-wide table from "OID.def" (loaded on first use).
    static std::shared_ptr<const TAsn1OIDs> Create();
    std::string DescForOID(std::string_view oid) const { return descFor(oid); }
};

class TAsn1APPSs : public TAsn1DescTable {
public:
    // The process-wide table from "APP.def" (keys such as 61, 5F1F, 7F61).
    static std::shared_ptr<const TAsn1APPSs> Create();
    std::string DescForAPP(std::string_view app) const { return descFor(app); }
};

// Folder that holds the description files: the host program's folder unless
// set here. Setting it (or resetting with "") drops the loaded tables, so the
// next use reads the files again.
void asn1SetDescriptionFolder(const std::string& folder);
std::string asn1DescriptionFolder();
// How many times the description files have been read in this process.
uint64_t asn1DescriptionLoadCount();

// --- input ------------------------------------------------------------------

// A read position over bytes the caller keeps alive while parsing.
class TAsn1Stream {
public:
    explicit TAsn1Stream(std::span<const uint8_t> data) : fData(data) {}
    size_t Size() const { return fData.size(); }
    size_t Position() const { return fPos; }
    void Seek(size_t pos) { fPos = pos < fData.size() ? pos : fData.size(); }
    size_t Remaining() const { return fData.size() - fPos; }
    bool ReadByte(uint8_t& b);
    std::span<const uint8_t> Data() const { return fData; }
    size_t& PositionRef() { return fPos; }

private:
    std::span<const uint8_t> fData;
    size_t fPos = 0;
};

// --- the tree ---------------------------------------------------------------

class TBrelmASN1Tag;

// Owning list of elements with an owner element: Add sets the element's
// Parent and Index.
class TBrelmASN1TagList {
public:
    explicit TBrelmASN1TagList(TBrelmASN1Tag* owner) : fOwner(owner) {}
    int32_t Add(std::unique_ptr<TBrelmASN1Tag> tag);
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    TBrelmASN1Tag* operator[](int32_t index) const { return fItems[static_cast<size_t>(index)].get(); }
    void Clear() { fItems.clear(); }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    TBrelmASN1Tag* fOwner;
    std::vector<std::unique_ptr<TBrelmASN1Tag>> fItems;
};

class TBrelmASN1Tag {
public:
    TBrelmASN1Tag();
    ~TBrelmASN1Tag();
    TBrelmASN1Tag(const TBrelmASN1Tag&) = delete;
    TBrelmASN1Tag& operator=(const TBrelmASN1Tag&) = delete;

    // Reads one element at the stream position; nullptr when it does not
    // parse (the stream position is then unspecified).
    static std::unique_ptr<TBrelmASN1Tag> ReadNextTag(TAsn1Stream& stream, int64_t maxLen, int32_t level,
                                                      TBrelmASN1Tag* aParent);
    bool ReadTag(TAsn1Stream& stream, int64_t maxLen, int32_t aLevel);

    TBrelmASN1TagList& Nodes() { return FNodes; }
    const TBrelmASN1TagList& Nodes() const { return FNodes; }
    int32_t ChildCount() const { return FNodes.Count(); }
    bool HasChildren() const { return ChildCount() > 0; }
    bool isVirtual() const { return Level == -1; }

    TBrelmASN1Tag* getChild(int32_t index) const;
    TBrelmASN1Tag* fromPath(std::span<const int32_t> path);
    TBrelmASN1Tag* fromPath(std::initializer_list<int32_t> path)
    {
        return fromPath(std::span<const int32_t>(path.begin(), path.size()));
    }
    bool isSequence() const { return tagNum == 16; }
    bool isSet() const { return tagNum == 17; }
    int32_t AsLong() const;
    std::string AsOID() const;
    int64_t totalSize() const { return tagLen + dataFieldLen + dataLen; }
    // Content size as WriteTag writes it.
    int64_t getDynaSize() const;
    TASN1Bytes TagAsRawData() const;
    void WriteTag(TASN1Bytes& stream, bool doChilds) const;
    static void WriteLen(TASN1Bytes& stream, uint64_t len);
    std::string TagInfo() const;
    std::string ValuePreview(size_t maxLen) const;

    // Fields (plain values; the tree's structure lives in FNodes and Parent).
    int32_t dataFieldLen = 0;     // bytes of the length field
    bool tagConstructed = false;  // bit 0x20 of the identifier
    uint32_t tagRaw = 0;          // identifier bytes as one big-endian integer
    int64_t dataLen = 0;          // content length
    uint32_t tagClass = 0;        // 0x00, 0x40, 0x80 or 0xC0
    uint32_t tagNum = 0;
    int64_t offset = 0;          // stream position of the first identifier byte
    bool dataLenIndef = false;   // indefinite lengths are not parsed
    int32_t tagLen = 0;          // identifier bytes
    int32_t unUsedBits = 0;      // BIT STRING: its first content byte
    int32_t Index = 0;           // position in the parent's list
    int32_t Level = -1;          // -1: the virtual root; top-level elements are 0
    bool tagForcedLong = false;  // high-tag-number form for a number <= 30
    TBrelmASN1Tag* Parent = nullptr;
    TASN1Bytes rawData;  // content bytes (constructed elements too)

private:
    int64_t encodedSize() const;
    bool leadingUnusedBitsByte() const;
    TBrelmASN1TagList FNodes;
};

class TBrelmASN1Parser {
public:
    using TTagParseCallBack = std::function<void(TBrelmASN1Parser* Sender, uint32_t aTagRaw, uint32_t aTagNum,
                                                 uint32_t aTagClass, bool aTagConstructed, int64_t aStartOff,
                                                 int64_t aDataLen, int32_t aDatafieldLen, int32_t Level)>;

    TBrelmASN1Parser();
    ~TBrelmASN1Parser();

    void ParseASN1(TAsn1Stream& stream);
    void ParseASN1(std::span<const uint8_t> data);
    // The dump of the one top-level element and its descendants; "" unless
    // the data holds exactly one top-level element.
    static std::string parseToDump(std::span<const uint8_t> data);

    TBrelmASN1Tag* getPathTag(std::span<const int32_t> pidx) const;
    TBrelmASN1Tag* getPathTag(std::initializer_list<int32_t> pidx) const
    {
        return getPathTag(std::span<const int32_t>(pidx.begin(), pidx.size()));
    }

    TBrelmASN1Tag& VirtRootTag() { return *fRoot; }
    const TBrelmASN1Tag& VirtRootTag() const { return *fRoot; }
    TBrelmASN1TagList& Nodes() { return fRoot->Nodes(); }
    const TBrelmASN1TagList& Nodes() const { return fRoot->Nodes(); }

    // Kept for callers that register one; the parser does not call it.
    TTagParseCallBack TagParseCallBack;

private:
    std::unique_ptr<TBrelmASN1Tag> fRoot;
};

}  // namespace sorvane
