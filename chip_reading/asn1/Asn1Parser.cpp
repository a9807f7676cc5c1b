/*
 * Implements the description tables, the byte cursor, and the recursive element reader and writer.
 * ReadTag decodes the identifier and length, and rejects any element that overruns the bytes left
 * or its parent's budget. It then tries to parse the content as children, rewinds to the content
 * start, and keeps the content bytes in rawData, so an element holds both its bytes and any
 * children parsed from them. Writing goes the other way: getDynaSize and encodedSize recompute
 * lengths from the children as they will be written, so a tree re-encodes consistently. The OID
 * and APP tables share one mutex-guarded cache that loads both files together and is dropped when
 * the folder changes.
 */
#include "chip_reading/asn1/Asn1Parser.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "chip_reading/asn1/Asn1ExporterText.h"
#include "platform/app_folders.h"
#include "platform/code_page.h"

namespace sorvane {
namespace {

// --- description files ------------------------------------------------------

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    // Joins two bytes in the order the byte-order mark chose: bytes 3D D8 give 0xD83D
    // little-endian and 0x3DD8 big-endian.
    auto unit = [&](size_t i) {
        const auto a = static_cast<uint8_t>(bytes[i]);
        const auto b = static_cast<uint8_t>(bytes[i + 1]);
        return static_cast<uint32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    // An odd trailing byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Worked pair: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600, and the low unit is skipped.
                plat::appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone surrogate is no character: appendUtf8 writes U+FFFD for it.
        plat::appendUtf8(out, u);
    }
    return out;
}

// Cuts bytes up to 0x20 from both ends. Bytes of multi-byte UTF-8 sequences are all 0x80 or above,
// so a character is never cut in half.
std::string_view trimControls(std::string_view s)
{
    while (!s.empty() && static_cast<uint8_t>(s.front()) <= 0x20) s.remove_prefix(1);
    while (!s.empty() && static_cast<uint8_t>(s.back()) <= 0x20) s.remove_suffix(1);
    return s;
}

// Every field is read and written under mutex. The two tables are set together by loadLocked and
// reset together by asn1SetDescriptionFolder. They are handed out as shared_ptr, so a table a
// caller already holds stays valid after a reset.
struct DescriptionCache {
    std::mutex mutex;
    std::string folder;  // "" = the host program's folder
    std::shared_ptr<const TAsn1OIDs> oids;
    std::shared_ptr<const TAsn1APPSs> apps;
    uint64_t loads = 0;
};

DescriptionCache& cache()
{
    static DescriptionCache instance;
    return instance;
}

std::string folderLocked(const DescriptionCache& c)
{
    return c.folder.empty() ? plat::executableDir() : c.folder;
}

// Reads both files the first time either table is asked for.
void loadLocked(DescriptionCache& c)
{
    // Reloads only when a table is missing, so loads counts real reads rather than Create calls.
    if (c.oids && c.apps) return;
    const std::string dir = folderLocked(c);
    auto oids = std::make_shared<TAsn1OIDs>();
    auto apps = std::make_shared<TAsn1APPSs>();
    // A missing file leaves its table empty, because loadFile clears it. That load still counts
    // and is not retried until the folder is set again.
    oids->loadFile(dir + "/OID.def");
    apps->loadFile(dir + "/APP.def");
    c.oids = std::move(oids);
    c.apps = std::move(apps);
    ++c.loads;
}

std::string trimmed(std::string s)
{
    return std::string(trimControls(s));
}

}  // namespace

void TAsn1DescTable::loadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // An unreadable path empties the table instead of keeping older entries.
    if (!in) {
        fEntries.clear();
        fIndex.clear();
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    loadText(bytes);
}

void TAsn1DescTable::loadText(std::string_view fileBytes)
{
    fEntries.clear();
    fIndex.clear();
    std::string text;
    // The UTF-8 mark is simply dropped. Without any mark the bytes pass through unchecked as
    // UTF-8.
    if (fileBytes.starts_with("\xEF\xBB\xBF")) {
        text = fileBytes.substr(3);
    } else if (fileBytes.starts_with("\xFF\xFE")) {
        text = utf16ToUtf8(fileBytes.substr(2), false);
    } else if (fileBytes.starts_with("\xFE\xFF")) {
        text = utf16ToUtf8(fileBytes.substr(2), true);
    } else {
        text = fileBytes;
    }
    size_t pos = 0;
    // Accepts CR LF, LF or a lone CR as a line end. In "a\r\r\n" the second CR starts an empty
    // line, which has no comma and is skipped.
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end;
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
        // Splits at the first comma only, so "k,a,b" gives key "k" and description "a,b".
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos) continue;
        Entry e{std::string(trimControls(line.substr(0, comma))),
                std::string(trimControls(line.substr(comma + 1)))};
        // Later lines with the same key still land in entries(), but descFor never reaches them.
        fIndex.try_emplace(e.key, fEntries.size());  // the first line with a key wins
        fEntries.push_back(std::move(e));
    }
}

std::string TAsn1DescTable::descFor(std::string_view key) const
{
    auto it = fIndex.find(std::string(key));
    // An unknown key gives "".
    return it == fIndex.end() ? std::string() : fEntries[it->second].desc;
}

std::shared_ptr<const TAsn1OIDs> TAsn1OIDs::Create()
{
    auto& c = cache();
    // The lock is held while the files are read, so concurrent first callers wait for one load
    // rather than reading twice.
    std::lock_guard lock(c.mutex);
    loadLocked(c);
    return c.oids;
}

std::shared_ptr<const TAsn1APPSs> TAsn1APPSs::Create()
{
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    loadLocked(c);
    return c.apps;
}

void asn1SetDescriptionFolder(const std::string& folder)
{
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    // Only the shared pointers are dropped; the count of loads is kept.
    c.folder = folder;
    c.oids.reset();
    c.apps.reset();
}

std::string asn1DescriptionFolder()
{
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    return folderLocked(c);
}

uint64_t asn1DescriptionLoadCount()
{
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    return c.loads;
}

// --- stream and list --------------------------------------------------------

bool TAsn1Stream::ReadByte(uint8_t& b)
{
    // At the end it returns false and leaves the position unchanged.
    if (fPos >= fData.size()) return false;
    b = fData[fPos++];
    return true;
}

int32_t TBrelmASN1TagList::Add(std::unique_ptr<TBrelmASN1Tag> tag)
{
    // Index is the count before the push, so it equals the element's position in fItems.
    tag->Parent = fOwner;
    tag->Index = Count();
    fItems.push_back(std::move(tag));
    return Count() - 1;
}

// --- elements ---------------------------------------------------------------

TBrelmASN1Tag::TBrelmASN1Tag() : FNodes(this) {}

TBrelmASN1Tag::~TBrelmASN1Tag() = default;

std::unique_ptr<TBrelmASN1Tag> TBrelmASN1Tag::ReadNextTag(TAsn1Stream& stream, int64_t maxLen, int32_t level,
                                                          TBrelmASN1Tag* aParent)
{
    auto tag = std::make_unique<TBrelmASN1Tag>();
    // Parent must be set before ReadTag, because ReadTag's check on universal numbers looks at it.
    tag->Parent = aParent;
    if (!tag->ReadTag(stream, maxLen, level)) return nullptr;
    return tag;
}

bool TBrelmASN1Tag::ReadTag(TAsn1Stream& stream, int64_t maxLen, int32_t aLevel)
{
    // remaining is taken before the identifier byte, so it can be compared with totalSize, which
    // counts identifier and length bytes too.
    offset = static_cast<int64_t>(stream.Position());
    const int64_t remaining = static_cast<int64_t>(stream.Remaining());

    uint8_t b = 0;
    if (!stream.ReadByte(b)) return false;
    // For example, 0x30 gives class 0x00, constructed, number 16, and 0xA0 gives class 0x80,
    // constructed, number 0.
    tagClass = b & 0xC0;
    tagConstructed = (b & 0x20) != 0;
    tagNum = b & 0x1F;
    tagLen = 1;
    Level = aLevel;
    // End-of-contents octets or zero padding.
    if (tagClass == 0 && tagNum == 0) return false;

    tagRaw = b;
    // Number 31 means more identifier bytes follow, each carrying 7 bits, ending at the byte with
    // bit 0x80 clear. For 7F 61, tagRaw is 0x7F61, tagLen is 2 and the number is 97.
    if (tagNum == 31) {
        uint32_t number = 0;
        for (;;) {
            // tagRaw holds at most four identifier bytes.
            if (tagLen >= 4 || !stream.ReadByte(b)) return false;
            tagRaw = (tagRaw << 8) | b;
            ++tagLen;
            number = (number << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) break;
        }
        tagNum = number;
        // Records a long form used for a number that would fit the short form, so asn1RawTag can
        // rebuild the same identifier bytes.
        tagForcedLong = number <= 30;
    }

    int64_t length = 0;
    // asn1ReadLength advances the position through PositionRef and reports the size of the length
    // field. A negative length means the element is not produced.
    asn1ReadLength(stream.Data(), stream.PositionRef(), dataFieldLen, length);
    if (length < 0) return false;
    dataLen = length;

    // 64-bit sums: a four-byte length near 2^32 cannot wrap.
    const int64_t total = totalSize();
    // maxLen is the parent's remaining content, or the whole stream at the top, so a child that
    // claims more than that is refused.
    if (remaining < total || total > maxLen) return false;

    // Under no parent or a primitive one (OCTET/BIT STRING contents) only
    // universal numbers 1 to 30 count as DER.
    if ((Parent == nullptr || !Parent->tagConstructed) && tagClass == 0 && (tagNum < 1 || tagNum > 30))
        return false;

    const bool bitString = tagClass == 0 && tagNum == 3;
    const size_t start = stream.Position();
    if (bitString) {
        if (dataLen < 1) return false;
        // The unused-bits byte is read without moving the stream position.
        unUsedBits = stream.Data()[start];
    }

    const bool parseChildren =
        tagConstructed || (tagClass == 0 && (tagNum == 3 || tagNum == 4)) || tagRaw == 0x5F02;
    // At Level 63 the content stays bytes, which bounds the recursion depth.
    if (parseChildren && Level + 1 < kAsn1MaxDepth) {
        int64_t left = dataLen;
        if (bitString) {
            // Children of a BIT STRING start after its unused-bits byte.
            stream.Seek(start + 1);
            left = dataLen - 1;
        }
        while (left > 0) {
            // left bounds each child, so no child reads past this element's content. A failed
            // child ends the loop.
            auto child = ReadNextTag(stream, left, Level + 1, this);
            if (!child) break;
            left -= child->totalSize();
            FNodes.Add(std::move(child));
        }
        // Rewinds to the content start whether or not children parsed, so the copy below always
        // takes the whole content.
        stream.Seek(start);
        // Children that do not exactly fill the content are not children.
        if (left != 0) FNodes.Clear();
    }

    // The subspan stays in range because the check above ensured total does not exceed the bytes
    // remaining.
    const auto content = stream.Data().subspan(start, static_cast<size_t>(dataLen));
    rawData.assign(content.begin(), content.end());
    stream.Seek(start + static_cast<size_t>(dataLen));
    return true;
}

TBrelmASN1Tag* TBrelmASN1Tag::getChild(int32_t index) const
{
    // An out-of-range index gives nullptr.
    if (index < 0 || index >= ChildCount()) return nullptr;
    return FNodes[index];
}

TBrelmASN1Tag* TBrelmASN1Tag::fromPath(std::span<const int32_t> path)
{
    TBrelmASN1Tag* current = this;
    for (int32_t index : path) {
        // An empty path returns this element. Any index out of range along the way gives nullptr.
        current = current->getChild(index);
        if (!current) return nullptr;
    }
    return current;
}

int32_t TBrelmASN1Tag::AsLong() const
{
    // Only the number 2 is checked, whatever the class.
    return tagNum == 2 ? asn1BytesToInt(rawData) : 0;
}

std::string TBrelmASN1Tag::AsOID() const
{
    return tagNum == 6 ? oidBytesToText(rawData) : std::string();
}

int64_t TBrelmASN1Tag::getDynaSize() const
{
    if (!tagConstructed) return static_cast<int64_t>(rawData.size());
    // The children's sizes as they are written, so a parent's length always
    // matches its written content (also for non-minimal BER lengths and for
    // constructed leaves, which are written with an empty content).
    int64_t size = leadingUnusedBitsByte() ? 1 : 0;
    // Each child counts as its full re-encoded size: identifier, length field and content.
    for (const auto& child : FNodes) size += child->encodedSize();
    return size;
}

bool TBrelmASN1Tag::leadingUnusedBitsByte() const
{
    // A constructed BIT STRING's children were read after its unused-bits
    // byte, so that byte is written back before them.
    return tagConstructed && tagClass == 0 && tagNum == 3 && HasChildren();
}

int64_t TBrelmASN1Tag::encodedSize() const
{
    int64_t content = 0;
    if (!tagConstructed)
        content = static_cast<int64_t>(rawData.size());
    else if (HasChildren())
        content = getDynaSize();
    TASN1Bytes len;
    WriteLen(len, static_cast<uint64_t>(content));
    // Worked size: a primitive with one identifier byte and 200 content bytes is 1 + 2 (81 C8) +
    // 200 = 203.
    return asn1ByteCount(asn1RawTag(tagClass, tagConstructed, tagNum, tagForcedLong)) +
           static_cast<int64_t>(len.size()) + content;
}

TASN1Bytes TBrelmASN1Tag::TagAsRawData() const
{
    TASN1Bytes out;
    WriteTag(out, true);
    return out;
}

void TBrelmASN1Tag::WriteTag(TASN1Bytes& stream, bool doChilds) const
{
    if (!isVirtual()) {
        const uint32_t raw = asn1RawTag(tagClass, tagConstructed, tagNum, tagForcedLong);
        // Identifier bytes are written most significant first.
        for (int i = asn1ByteCount(raw) - 1; i >= 0; --i)
            stream.push_back(static_cast<uint8_t>(raw >> (8 * i)));
    }
    if (!tagConstructed && !isVirtual()) {
        WriteLen(stream, rawData.size());
        stream.insert(stream.end(), rawData.begin(), rawData.end());
    } else if ((doChilds && tagConstructed && HasChildren()) || isVirtual()) {
        if (!isVirtual()) WriteLen(stream, static_cast<uint64_t>(getDynaSize()));
        if (leadingUnusedBitsByte()) stream.push_back(static_cast<uint8_t>(unUsedBits));
        for (const auto& child : FNodes) child->WriteTag(stream, doChilds);
    } else {
        // A constructed element with no children, or any constructed element when doChilds is
        // false, is written with length 0 and no content. encodedSize counts it the same way.
        WriteLen(stream, 0);
    }
}

void TBrelmASN1Tag::WriteLen(TASN1Bytes& stream, uint64_t len)
{
    // Short form below 0x80. Otherwise the byte count comes first: 0x1234 is written as 82 12 34.
    if (len < 0x80) {
        stream.push_back(static_cast<uint8_t>(len));
        return;
    }
    int k = 1;
    while (k < 8 && (len >> (8 * k)) != 0) ++k;
    stream.push_back(static_cast<uint8_t>(0x80 + k));
    for (int i = k - 1; i >= 0; --i) stream.push_back(static_cast<uint8_t>(len >> (8 * i)));
}

std::string TBrelmASN1Tag::TagInfo() const
{
    std::string text;
    if (tagClass == 0x40) {
        char key[16];
        // The hex of tagRaw matches the APP.def key style: 0x61 gives "61" and 0x5F1F gives
        // "5F1F".
        std::snprintf(key, sizeof key, "%.2X", tagRaw);
        text = TAsn1APPSs::Create()->DescForAPP(key);
    }
    if (tagClass == 0x00) {
        if (tagNum == 3) text += " unusedbits " + std::to_string(unUsedBits);
        // For an OID the description replaces any text built so far.
        if (tagNum == 6) text = TAsn1OIDs::Create()->DescForOID(oidBytesToText(rawData));
    }
    if (tagConstructed && HasChildren()) text += " [" + std::to_string(ChildCount()) + " elements]";
    // Trimming removes the leading space when only the unused-bits or element-count part was
    // added.
    return trimmed(std::move(text));
}

std::string TBrelmASN1Tag::ValuePreview(size_t maxLen) const
{
    if (rawData.empty() && !tagConstructed) return "<empty>";
    if (tagConstructed) return "<children>";
    const std::span<const uint8_t> data(rawData);
    // Elements of any class other than universal get the full content in hex, regardless of
    // maxLen.
    if (tagClass != 0x00) return HasChildren() ? std::string() : asn1HexText(data, data.size());
    switch (tagNum) {
        case 1:
            // The content is non-empty here because of the first check. A BOOLEAN byte FF prints
            // 255.
            return std::to_string(data[0]);
        case 2:
            // The bytes are read as an unsigned big-endian number: content 01 00 prints 256.
            if (data.size() < 8) {
                // Up to seven bytes fit a 64-bit value whole.
                uint64_t value = 0;
                for (uint8_t b : data) value = (value << 8) | b;
                return std::to_string(value);
            }
            return asn1HexText(data, maxLen);
        case 3:
            // Skips the unused-bits byte; only the bits themselves are shown.
            return HasChildren() ? std::string() : asn1HexText(data.subspan(1), maxLen);
        case 5:
        case 16:
        case 17:
            return {};
        case 6:
            return oidBytesToText(data);
        case 12:
            return asn1Utf8Text(data, maxLen);
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
        case 26:
            return asn1ByteText(data);
        case 23:
            return asn1UtcTimeText(data, maxLen);
        case 24:
            return asn1GeneralizedTimeText(data, maxLen);
        default:
            return HasChildren() ? std::string() : asn1HexText(data, maxLen);
    }
}

// --- parser -----------------------------------------------------------------

TBrelmASN1Parser::TBrelmASN1Parser() : fRoot(std::make_unique<TBrelmASN1Tag>()) {}

TBrelmASN1Parser::~TBrelmASN1Parser() = default;

void TBrelmASN1Parser::ParseASN1(TAsn1Stream& stream)
{
    // Clears any earlier parse so the root holds only this stream's elements.
    fRoot->Nodes().Clear();
    const int64_t whole = static_cast<int64_t>(stream.Size());
    // Stops at the first element that does not parse; any bytes after it are ignored.
    while (auto tag = TBrelmASN1Tag::ReadNextTag(stream, whole, 0, nullptr))
        fRoot->Nodes().Add(std::move(tag));
}

void TBrelmASN1Parser::ParseASN1(std::span<const uint8_t> data)
{
    TAsn1Stream stream(data);
    ParseASN1(stream);
}

std::string TBrelmASN1Parser::parseToDump(std::span<const uint8_t> data)
{
    TBrelmASN1Parser parser;
    parser.ParseASN1(data);
    // Zero or several top-level elements give "".
    if (parser.Nodes().Count() != 1) return {};
    return asn1DumpText(*parser.Nodes()[0], true);
}

TBrelmASN1Tag* TBrelmASN1Parser::getPathTag(std::span<const int32_t> pidx) const
{
    // Path indexes start at the top-level elements, so {0, 1} is the second child of the first
    // element.
    return fRoot->fromPath(pidx);
}

}  // namespace sorvane
