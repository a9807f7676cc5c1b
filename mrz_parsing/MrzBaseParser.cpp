/*
 * Shared machinery for every MRZ parser. getPart cuts fixed parts out of the lines, can correct
 * them in place, and records them by id. verifyCheckDigit computes the 7-3-1 weighted digit and
 * records each result by title. writeDocument walks these records and the subclass's virtual
 * answers into one result document through a TMrzJsonWriter. That writer is either a tree (asJson)
 * or a direct text writer (writeJsonText), which uses a per-thread buffer and a fast path for
 * strings needing no escape. Subclasses read their parts in their constructors and must override
 * the virtual queries that throw here.
 */
#include "mrz_parsing/MrzBaseParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "mrz_parsing/MrzDataFormatUtils.h"
#include "mrz_parsing/MrzSettings.h"
#include "platform/console.h"

namespace lintara {

namespace {

// Paired with stateint 1 and 0 respectively wherever a check or detail is written.
constexpr const char* kSuccess = "SUCCESS";
constexpr const char* kFailed = "FAILED";

// A short text put together on the stack (labels written once and dropped);
// a longer one moves to the heap.
class TShortText {
public:
    // Once anything has moved to heap, every later piece goes there too, keeping the order. For
    // example, 150 bytes in buf and then a 20-byte piece copy the 150 into heap and append the 20.
    TShortText& operator<<(std::string_view text)
    {
        if (!heap.empty() || n + text.size() > sizeof buf) {
            if (heap.empty()) heap.assign(buf, n);
            heap += text;
        } else {
            std::memcpy(buf + n, text.data(), text.size());
            n += text.size();
        }
        return *this;
    }
    TShortText& operator<<(int64_t value)
    {
        // 24 bytes hold any int64 in decimal (at most 19 digits and a sign), so to_chars always
        // succeeds and res.ptr marks the end.
        char digits[24];
        const auto res = std::to_chars(digits, digits + sizeof digits, value);
        return *this << std::string_view(digits, static_cast<size_t>(res.ptr - digits));
    }
    // Widens to the int64 overload, so both widths share one formatter.
    TShortText& operator<<(int32_t value) { return *this << int64_t{value}; }
    std::string_view view() const { return heap.empty() ? std::string_view(buf, n) : std::string_view(heap); }

private:
    char buf[160];
    size_t n = 0;
    std::string heap;
};

// Default corrector that MrzCorrectorProvider points to unless it is replaced.
const TMrzCorrector kCorrector{};

// Base versions of the virtual queries call this, so a parser type that does not override one ends
// in EMrzError naming the operation.
[[noreturn]] void abstractCall(const char* operation)
{
    throw EMrzError(std::string("Abstract operation: ") + operation);
}

}  // namespace

// fRawData keeps the input as received, joined by newlines, before any part correction rewrites
// it. Only a pointer to data is kept, so data must outlive the parser.
TMrzBaseParser::TMrzBaseParser(TMrzData& data)
    : fRawData(data.getCompiledData("\n")),
      fRefData(&data),
      MrzDocTypesProvider(&TMrzDocTypes::standard()),
      MrzCorrectorProvider(&kCorrector)
{
    fAllParts.reserve(16);
    fCheckDigitInfo.reserve(8);
}

TMrzBaseParser::~TMrzBaseParser() = default;

// ---------------------------------------------------------------------------
// Virtual operations

void TMrzBaseParser::writeDataFields(TMrzJsonWriter& data)
{
    // Descendants call this first and append their own members after it, which fixes the key order
    // inside "data".
    data.str("documentcode", documentCode);
    data.str("documentsubcode", documentSubCode);
}

void TMrzBaseParser::buildChecks(TMrzJsonWriter& checks)
{
    const std::string_view uid = "check-digits";
    const std::string_view title = "MRZ Check Digits";
    const std::string_view subtitle = "Check if all checkdigits are correct";
    // A single item with stateint 1 or 0; a 0 here makes writeDocument's overall state FAILED.
    if (allCheckDigitsOK())
        writeCheckItem(checks, uid, title, subtitle, "", "", kSuccess, 1);
    else
        writeCheckItem(checks, uid, title, subtitle, "", "One or more checkdigits are invalid", kFailed, 0);
}

void TMrzBaseParser::buildDetails(TMrzJsonWriter& details)
{
    // Header row, with stateint -1 instead of the 1 or 0 of a check row.
    writeDetailItem(details, "head-mrz-info", "MRZ Info", true, "", "", "", "", -1);
    TShortText shape;
    // For example "<name> (2x34)" for two lines of 34 characters.
    shape << docIdName() << " (" << fRefData->LineCount() << "x" << fRefData->CharsPerLine() << ")";
    writeDetailItem(details, "mrz-type", "MRZ Type", false, shape.view(), "", "", "", -1);
    // One row per recorded check digit, in the order first recorded; re-verifying a title keeps
    // its place.
    for (const TMRZCheckDigit& cd : fCheckDigitInfo) {
        const bool ok = checkDigitMatches(cd);
        TShortText info;
        info << "Read: " << cd.readCD << ", Calc: " << cd.calcCD;
        writeDetailItem(details, cd.id, cd.title, false, cd.fromData, info.view(), "",
                        ok ? kSuccess : kFailed, ok ? 1 : 0);
    }
}

bool TMrzBaseParser::allCheckDigitsOK() const
{
    abstractCall("allCheckDigitsOK");
}

std::string TMrzBaseParser::getKMRZ(bool) const
{
    abstractCall("getKMRZ");
}

bool TMrzBaseParser::assumeKeyDataOk() const
{
    abstractCall("assumeKeyDataOk");
}

bool TMrzBaseParser::plausibleCorrect() const
{
    abstractCall("plausibleCorrect");
}

TMRZType TMrzBaseParser::mrzType() const
{
    abstractCall("mrzType");
}

// Not abstract: parser types without a chip can keep this default.
TMRZDocDataNfcType TMrzBaseParser::docDataType() const
{
    return TMRZDocDataNfcType::NFC_UNKNOWN;
}

void TMrzBaseParser::postParse() {}

std::string TMrzBaseParser::residenceOptionalData() const
{
    // Empty when no part with id "opt2" was read, so such layouts pass an empty string to
    // residenceTypeNumber.
    return cleanPart(getPartValue("opt2"));
}

// ---------------------------------------------------------------------------
// The result document

namespace {

// n bytes from s to d, for the many short pieces of a document: fixed-size
// copies that overlap instead of a library call (every read stays within s).
[[gnu::always_inline]] inline void copyShort(char* d, const char* s, size_t n)
{
    // Uses two fixed-size copies that overlap in the middle. For n = 20 that means bytes 0-15 and
    // 4-19, so every byte is written and no read passes s + n.
    if (n >= 16) {
        if (n > 32) {
            std::memcpy(d, s, n);
            return;
        }
        std::memcpy(d, s, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n > 0) {
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
}

// The text being written: a byte buffer of this thread that is kept from
// one document to the next (so it is neither allocated nor cleared again),
// whose small appends are inlined.
class TTextOut {
public:
    // Grows the buffer but never shrinks or clears it, so stale bytes past p are harmless: copyTo
    // takes only the written prefix. Two TTextOut alive on one thread would share this one buffer.
    TTextOut() : buf(scratch())
    {
        if (buf.size() < kInitialSize) buf.resize(kInitialSize);
        p = buf.data();
        end = buf.data() + buf.size();
    }

    [[gnu::always_inline]] void append(const char* s, size_t n)
    {
        // grow keeps the written bytes and moves p with them, so it must run before copyShort
        // writes at p.
        if (static_cast<size_t>(end - p) < n) grow(n);
        copyShort(p, s, n);
        p += n;
    }
    // s between double quotes.
    [[gnu::always_inline]] void appendQuoted(std::string_view s)
    {
        // Two quotes plus the text.
        if (static_cast<size_t>(end - p) < s.size() + 2) grow(s.size() + 2);
        *p++ = '"';
        copyShort(p, s.data(), s.size());
        p += s.size();
        *p++ = '"';
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    // s between double quotes, then ": ".
    [[gnu::always_inline]] void appendKeyQuoted(std::string_view s)
    {
        // Five bytes: the opening quote plus the four that memcpy writes (closing quote, colon,
        // blank and the literal's NUL). Only three are kept, and the next append overwrites the
        // NUL.
        if (static_cast<size_t>(end - p) < s.size() + 5) grow(s.size() + 5);
        *p++ = '"';
        copyShort(p, s.data(), s.size());
        p += s.size();
        std::memcpy(p, "\": ", 4);  // four bytes copied, three kept
        p += 3;
    }
    // The first n (at most 64) bytes of a block of 64 readable bytes: one
    // fixed-size copy, of which only n bytes count.
    [[gnu::always_inline]] void appendFromBlock(const char* block, size_t n)
    {
        // Reserves all 64 bytes because all of them are written even when n is smaller; the
        // caller's block must have 64 readable bytes.
        if (static_cast<size_t>(end - p) < 64) grow(64);
        std::memcpy(p, block, 64);
        p += n;
    }
    // An integer in decimal, written in place (20 digits and a sign at most).
    void appendNumber(int64_t value)
    {
        // 24 bytes exceed the longest int64 text (20 characters), so to_chars writes the whole
        // number.
        if (static_cast<size_t>(end - p) < 24) grow(24);
        p = std::to_chars(p, p + 24, value).ptr;
    }
    [[gnu::always_inline]] TTextOut& operator+=(char c)
    {
        // A single byte grows the buffer only when it is exactly full.
        if (p == end) grow(1);
        *p++ = c;
        return *this;
    }
    TTextOut& operator+=(std::string_view s)
    {
        append(s);
        return *this;
    }
    // The text written, copied into `out` (whose storage is reused).
    void copyTo(std::string& out) const { out.assign(buf.data(), static_cast<size_t>(p - buf.data())); }

private:
    // First size of a thread's buffer; grow takes it further when needed.
    static constexpr size_t kInitialSize = 8192;  // a whole document, mostly

    static std::string& scratch()
    {
        // One buffer per thread, kept for the thread's lifetime, so threads never share it.
        thread_local std::string buffer;
        return buffer;
    }

    void grow(size_t n)
    {
        const size_t used = static_cast<size_t>(p - buf.data());
        // Doubling keeps repeated appends cheap, and used + n covers one request larger than that.
        // For example, 8192 bytes full plus a 20000-byte request gives max(16384, 28192) = 28192.
        buf.resize(std::max(buf.size() * 2, used + n));
        p = buf.data() + used;
        end = buf.data() + buf.size();
    }

    std::string& buf;
    char* p = nullptr;
    char* end = nullptr;
};

// A newline followed by blanks, so the first 2 * level + 1 bytes give the break and indent;
// appendFromBlock reads 64 bytes of it.
constexpr char kBreak[] = "\n                                                               ";
// Counts the blanks only: the array size less the newline and the terminating NUL.
constexpr size_t kBlanks = sizeof kBreak - 2;
// How deep a result document may nest; kBreak holds the deepest indent.
constexpr size_t kMaxDepth = 16;
// The deepest indent, 2 * 16 = 32 blanks, must fit within those blanks.
static_assert(2 * kMaxDepth <= kBlanks);

// A line break and the indent of `level` (two blanks a level), in one piece.
[[gnu::always_inline]] inline void appendBreakIndent(TTextOut& out, size_t level)
{
    // For level 2 this writes a newline and four blanks, 5 bytes.
    out.appendFromBlock(kBreak, 2 * level + 1);
}

// What each byte needs inside a JSON string: nothing, an escape, or the
// standard writer's UTF-8 handling.
enum : uint8_t { kPlain = 0, kEscape = 1, kNonAscii = 2 };

// Built at compile time; the zero initialisation leaves every byte not picked out below as kPlain.
constexpr std::array<uint8_t, 256> makeByteClasses()
{
    std::array<uint8_t, 256> t{};
    for (size_t c = 0; c < 256; ++c) {
        if (c >= 0x80)
            t[c] = kNonAscii;
        else if (c < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '/')
            t[c] = kEscape;
    }
    return t;
}
constexpr std::array<uint8_t, 256> kByteClass = makeByteClasses();

#ifdef __SSE2__
// Whether any of the sixteen bytes in v is not kPlain: below 0x20 or from
// 0x7F up (signed bytes below 0x20, and 0x7F), or one of " \\ /.
[[gnu::always_inline]] inline bool anyNotPlain(__m128i v)
{
    // The compare is signed, so bytes 0x80 and up are negative and fall below 0x20 along with the
    // controls.
    __m128i bad = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8('/')));
    // movemask gathers the top bit of each lane's compare result, so any set bit means some byte
    // is not plain.
    return _mm_movemask_epi8(bad) != 0;
}

// Whether every byte of s is kPlain, sixteen at a time with overlapping
// reads that stay within s (most keys and MRZ fields are).
[[gnu::always_inline]] inline bool allPlain(std::string_view s)
{
    const char* d = s.data();
    const size_t n = s.size();
    const auto load = [](const char* at, auto word) {
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    __m128i v;
    if (n >= 16) {
        size_t i = 0;
        // Checks full 16-byte blocks from the start, then one last block ending at n, which
        // re-reads bytes already checked. For n = 20, blocks start at 0 and at 4.
        for (; i + 16 <= n; i += 16)
            if (anyNotPlain(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)))) return false;
        return i == n || !anyNotPlain(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + n - 16)));
    }
    if (n >= 8) {
        // For 8 to 15 bytes, the first eight and the last eight fill both halves of the vector,
        // overlapping.
        v = _mm_set_epi64x(static_cast<int64_t>(load(d, uint64_t{})),
                           static_cast<int64_t>(load(d + n - 8, uint64_t{})));
    } else if (n >= 4) {
        // For 4 to 7 bytes, the first four and last four fill the low half, and the high half is
        // plain filler.
        v = _mm_set_epi32(0x41414141, 0x41414141, static_cast<int32_t>(load(d, uint32_t{})),
                          static_cast<int32_t>(load(d + n - 4, uint32_t{})));
    } else {
        // Up to three bytes, the rest filled with a plain 'A'.
        v = _mm_set1_epi8('A');
        if (n > 0) {
            const auto byte = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(d[i])); };
            // Bytes 0, n/2 and n-1 cover a text of one to three bytes. For n = 0 every lane stays
            // 'A', so an empty text counts as plain.
            v = _mm_insert_epi16(v, byte(0) | (byte(n / 2) << 8), 0);
            v = _mm_insert_epi16(v, byte(n - 1) | ('A' << 8), 1);
        }
    }
    return !anyNotPlain(v);
}
#else
[[gnu::always_inline]] inline bool allPlain(std::string_view s)
{
    // Same classification through kByteClass, one byte at a time.
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return kByteClass[static_cast<unsigned char>(c)] == kPlain; });
}
#endif

// The rare text with something to escape, kept out of line so that the
// plain case stays small.
[[gnu::noinline]] void appendEscapedString(TTextOut& out, std::string_view s)
{
    const auto cls = [](char c) { return kByteClass[static_cast<unsigned char>(c)]; };
    // Callers come here only after allPlain failed, so some byte is not plain and this scan stops
    // inside s.
    size_t plain = 0;
    while (cls(s[plain]) == kPlain) ++plain;
    // Bytes at or above 0x80 can occur only after the plain prefix.
    if (std::any_of(s.begin() + static_cast<std::ptrdiff_t>(plain), s.end(),
                    [&](char c) { return cls(c) == kNonAscii; })) {
        // Multi-byte characters and invalid UTF-8: the standard writer decodes
        // and replaces them; only its "/" is still to escape.
        const std::string text =
            TMrzJson(std::string(s)).dump(-1, ' ', true, TMrzJson::error_handler_t::replace);
        for (char c : text) {
            // Gives each "/" in the dumped text a backslash, as the fast path does.
            if (c == '/') out += '\\';
            out += c;
        }
        return;
    }
    out += '"';
    // Copies plain bytes in stretches, broken only at each byte that needs an escape.
    size_t run = 0;  // start of the plain characters not yet copied
    for (size_t i = plain; i < s.size(); ++i) {
        if (cls(s[i]) == kPlain) continue;
        // Flushes the plain bytes since the last escape; the first flush includes the plain
        // prefix, because run starts at 0.
        out.append(s.data() + run, i - run);
        run = i + 1;
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '\b':
                out.append("\\b", 2);
                break;
            case '\t':
                out.append("\\t", 2);
                break;
            case '\n':
                out.append("\\n", 2);
                break;
            case '\f':
                out.append("\\f", 2);
                break;
            case '\r':
                out.append("\\r", 2);
                break;
            case '"':
                out.append("\\\"", 2);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            case '/':
                out.append("\\/", 2);
                break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
                out.append(esc, 6);
                break;
            }
        }
    }
    // The plain tail after the last escape.
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

// A JSON string as the standard writer escapes it with ASCII output, and
// every "/" as "\/".
[[gnu::always_inline]] inline void appendString(TTextOut& out, std::string_view s)
{
    // Most texts (keys, MRZ fields) need no escape at all: copy them whole.
    if (allPlain(s)) [[likely]]
        out.appendQuoted(s);
    else
        appendEscapedString(out, s);
}

// A member's key and the ": " after it; keys are nearly always plain.
[[gnu::always_inline]] inline void appendKey(TTextOut& out, std::string_view key)
{
    // A plain key is written with its quotes and ": " in a single reserved write.
    if (allPlain(key)) [[likely]] {
        out.appendKeyQuoted(key);
        return;
    }
    // The escaper writes the quoted key, and the separator follows as a separate append.
    appendEscapedString(out, key);
    out.append(": ", 2);
}

// Writes the document straight to text, laid out as the standard writer
// lays out the same tree with an indent of two.
class TTextWriter final : public TMrzJsonWriter {
public:
    // Only a reference is kept, so out must outlive the writer.
    explicit TTextWriter(TTextOut& out) : out(out) {}

    void beginObject(std::string_view key) override { open(key, '{'); }
    void endObject() override { close('}'); }
    void beginArray(std::string_view key) override { open(key, '['); }
    void endArray() override { close(']'); }
    void str(std::string_view key, std::string_view value) override
    {
        head(key);
        appendString(out, value);
    }
    void integer(std::string_view key, int64_t value) override
    {
        head(key);
        out.appendNumber(value);
    }
    void boolean(std::string_view key, bool value) override
    {
        head(key);
        if (value)
            out.append("true", 4);
        else
            out.append("false", 5);
    }

private:
    // One frame per open container. object says whether members carry keys, and empty decides both
    // the comma before the next member and whether close breaks the line.
    struct TFrame {
        bool object = true;
        bool empty = true;
    };

    // Separator, indent and (inside an object) the key of the next value.
    [[gnu::always_inline]] void head(std::string_view key)
    {
        // Depth 0 is the root value: it gets no separator, indent or key.
        if (depth == 0) return;
        TFrame& f = frames[depth - 1];
        if (!f.empty) out += ',';
        f.empty = false;
        appendBreakIndent(out, depth);
        // Array elements drop the key they are given, such as the empty keys used for notes.
        if (f.object) appendKey(out, key);
    }
    void open(std::string_view key, char bracket)
    {
        // frames holds kMaxDepth (16) entries, so opening a 17th nested container throws
        // EMrzError.
        if (depth == frames.size()) throw EMrzError("Result document nested too deeply");
        head(key);
        out += bracket;
        frames[depth++] = TFrame{bracket == '{', true};
    }
    void close(char bracket)
    {
        // An empty container closes on its own line, as in "notes": []. A filled one gets the
        // break and indent of its parent: a level-1 array ends with a newline, two blanks and the
        // bracket.
        const bool empty = frames[--depth].empty;
        if (!empty) appendBreakIndent(out, depth);
        out += bracket;
    }

    TTextOut& out;
    std::array<TFrame, kMaxDepth> frames{};
    size_t depth = 0;
};

// Passes everything on and notes whether a check item (an object in the
// "checks" array) has a "stateint" of 0.
class TCheckStateWatch final : public TMrzJsonWriter {
public:
    // Wraps the main writer only while buildChecks runs. The caller has already opened "checks",
    // so depth 1 means a check item.
    explicit TCheckStateWatch(TMrzJsonWriter& out) : out(out) {}

    bool anyFailed = false;

    void beginObject(std::string_view key) override
    {
        ++depth;
        out.beginObject(key);
    }
    void endObject() override
    {
        --depth;
        out.endObject();
    }
    void beginArray(std::string_view key) override
    {
        ++depth;
        out.beginArray(key);
    }
    void endArray() override
    {
        --depth;
        out.endArray();
    }
    void str(std::string_view key, std::string_view value) override { out.str(key, value); }
    void integer(std::string_view key, int64_t value) override
    {
        // Only a direct "stateint" member of a check item counts; -1, 1, or a 0 nested deeper
        // leave anyFailed false.
        if (depth == 1 && value == 0 && key == "stateint") anyFailed = true;
        out.integer(key, value);
    }
    void boolean(std::string_view key, bool value) override { out.boolean(key, value); }

private:
    TMrzJsonWriter& out;
    int depth = 0;  // within the "checks" array
};

}  // namespace

// Writes the whole result in a fixed order: header values, rawparts, checkdigits, status, data,
// notes, checks with the overall state, then details. The tree and text outputs differ only in the
// writer passed.
void TMrzBaseParser::writeDocument(TMrzJsonWriter& s)
{
    // The date functions report into the issue list while the data fields are
    // written; a repeated call starts again from the issues of the parse.
    if (fIssuesBeforeDocument == static_cast<size_t>(-1))
        fIssuesBeforeDocument = issues.size();
    else if (issues.size() > fIssuesBeforeDocument)
        issues.resize(fIssuesBeforeDocument);

    // Read once up front, because the base mrzType throws and each call is virtual.
    const TMRZType type = mrzType();
    const TMRZDocDataNfcType nfc = docDataType();
    const TMrzData& mrz = *fRefData;

    s.beginObject({});
    s.boolean("valid", isValidDocument());
    s.boolean("parserexperimental", FisExperimental);
    s.integer("typeid", mrzTypeOrdinal(type));
    s.str("parsertype", mrzTypeName(type));
    s.integer("nfctype", nfcTypeOrdinal(nfc));
    s.str("nfctypeid", nfcTypeName(nfc));
    s.integer("lines", mrz.LineCount());
    // The lines as they stand after any corrections; rawinput below keeps the input as received.
    for (int32_t i = 0; i < mrz.LineCount(); ++i) s.str("line-" + std::to_string(i), mrz.GetLine(i));
    s.integer("charperline", mrz.CharsPerLine());
    s.integer("charcount", mrz.NumChars());
    s.str("rawinput", fRawData);
    s.boolean("wascorrected", fDidCorrect);
    // The lines as they stand now: a correction made after the last recorded
    // one (a licence-number trial) shows here as it does in "line-N".
    s.str("correctedinput", fDidCorrect ? mrz.getCompiledData("\n") : std::string());
    s.str("docidcode", docIdCode());
    s.str("docidname", docIdName());
    // residenceOptionalData is virtual; the base version reads the "opt2" part.
    const int32_t residence =
        residenceTypeNumber(type, documentCode, documentSubCode, residenceOptionalData());
    s.str("refugeedoccode", TMrzDocTypes::residenceTypeCode(residence));
    s.str("refugeedocname", TMrzDocTypes::residenceTypeName(residence));
    s.str("refugeedocdesc", TMrzDocTypes::residenceTypeDescription(residence));

    s.beginArray("rawparts");
    for (const TMrzPart& part : fAllParts) {
        s.beginObject({});
        s.str("id", part.id);
        s.str("val", part.val);
        // Widened before adding 1, so the sum is computed in 64 bits.
        s.integer("line", int64_t{part.line} + 1);
        s.integer("pos", int64_t{part.offset} + 1);
        s.integer("len", part.length);
        s.endObject();
    }
    s.endArray();

    s.beginArray("checkdigits");
    // One entry per title, since re-verifying a title replaced its record.
    for (const TMRZCheckDigit& cd : fCheckDigitInfo) {
        s.beginObject({});
        s.str("id", cd.id);
        s.str("name", cd.title);
        s.str("data", cd.fromData);
        s.str("read", cd.readCD);
        s.str("calc", cd.calcCD);
        s.boolean("match", checkDigitMatches(cd));
        s.endObject();
    }
    s.endArray();

    s.beginObject("status");
    s.boolean("cdsok", allCheckDigitsOK());
    s.boolean("kmrzok", assumeKeyDataOk());
    // Asked twice: fix false gives the key as read, and true gives the subclass's repaired form.
    s.str("kmrz", getKMRZ(false));
    s.str("kmrzfixed", getKMRZ(true));
    s.endObject();

    s.beginObject("data");
    // Descendants fill this object; date issues they raise land in issues before "notes" is
    // written.
    writeDataFields(s);
    s.endObject();

    // Taken after the data fields: their date issues belong to the notes.
    s.beginArray("notes");
    for (const std::string& issue : issues) s.str({}, issue);
    s.endArray();

    s.beginArray("checks");
    // The array is opened on s itself, so the watch's depth counts from inside it.
    TCheckStateWatch checks(s);
    buildChecks(checks);
    s.endArray();
    // Fails if any check item wrote stateint 0, including items a descendant's buildChecks adds.
    s.str("overallstateid", checks.anyFailed ? kFailed : kSuccess);
    s.integer("overallstateint", checks.anyFailed ? 0 : 1);

    s.beginArray("details");
    // Details go to s unwrapped, so their stateint values do not affect the overall state.
    buildDetails(s);
    s.endArray();
    s.endObject();
}

TMrzJson TMrzBaseParser::asJson()
{
    // Builds the same document as a tree; root is moved out of the local writer.
    TMrzJsonTreeWriter tree;
    writeDocument(tree);
    return std::move(tree.root);
}

std::string TMrzBaseParser::asJsonText()
{
    std::string text;
    writeJsonText(text);
    return text;
}

void TMrzBaseParser::writeJsonText(std::string& out)
{
    // Cleared first, so out holds only this document while its capacity is reused.
    out.clear();
    TTextOut text;
    TTextWriter writer(text);
    writeDocument(writer);
    // Copies the bytes out of the thread's buffer, which stays for the next document on this
    // thread.
    text.copyTo(out);
}

// ---------------------------------------------------------------------------
// Check digits

int TMrzBaseParser::getMrzByteCharValue(char c)
{
    // Digits count 0-9, the filler '<' counts 0 and letters count A = 10 to Z = 35. Anything else,
    // lower case included, throws EMrzError.
    if (c >= '0' && c <= '9') return c - '0';
    if (c == '<') return 0;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    throw EMrzError(std::string("Invalid character in MRZ \"") + c + "\"");
}

char TMrzBaseParser::calcCheckDigit(std::string_view data, bool canBeFiller)
{
    static constexpr int kWeights[3] = {7, 3, 1};
    int sum = 0;
    // Weights 7, 3, 1 repeat along the data. For example, "ABC" gives 10*7 + 11*3 + 12*1 = 115, so
    // the check digit is 5.
    for (size_t i = 0; i < data.size(); ++i) sum += getMrzByteCharValue(data[i]) * kWeights[i % 3];
    const int d = sum % 10;
    // With canBeFiller a zero result becomes the filler, so data "<" (sum 0) gives '<'.
    if (d == 0 && canBeFiller) return '<';
    return static_cast<char>('0' + d);
}

std::string TMrzBaseParser::checkDigitPlusData(std::string_view data)
{
    // Always the digit form, never the filler: "ABC" becomes "ABC5".
    std::string out(data);
    out += calcCheckDigit(data, false);
    return out;
}

bool TMrzBaseParser::verifyCheckDigit(const std::string& id, const std::string& title, std::string data,
                                      const std::string& read)
{
    // The read value is trimmed for the test, while the record keeps it as given.
    const std::string r = trimMrzText(read);
    bool ok = false;
    // "*" stands for no digit computed.
    std::string calc = "*";
    // Only a single read digit leads to a computation, and so to the EMrzError a bad character in
    // data raises. For example, read "5" on "ABC" matches.
    if (r.size() == 1 && r[0] >= '0' && r[0] <= '9') {
        calc = std::string(1, calcCheckDigit(data, false));
        ok = calc == r;
    } else if (r == "<" && mrzParams().ignorefillernonzero) {
        ok = true;
        calc = "<";
    }
    // Recorded even on failure, so checkdigits and details list every test run.
    addCheckDigitInfo(id, title, std::move(data), read, calc);
    return ok;
}

void TMrzBaseParser::addCheckDigitInfo(const std::string& id, const std::string& title, std::string fromData,
                                       const std::string& readCD, const std::string& calcCD)
{
    TMRZCheckDigit record{id, title, std::move(fromData), readCD, calcCD};
    // Records are keyed by title: verifying a title again overwrites its record in place. A
    // different title with the same id adds a second record.
    const auto it = std::find_if(fCheckDigitInfo.begin(), fCheckDigitInfo.end(),
                                 [&](const TMRZCheckDigit& r) { return r.title == title; });
    if (it != fCheckDigitInfo.end())
        *it = std::move(record);
    else
        fCheckDigitInfo.push_back(std::move(record));
}

void TMrzBaseParser::removeCheckDigitInfo(std::string_view id)
{
    const auto it = std::find_if(fCheckDigitInfo.begin(), fCheckDigitInfo.end(),
                                 [&](const TMRZCheckDigit& r) { return r.id == id; });
    // Removes only the first record with that id; an id never recorded changes nothing.
    if (it != fCheckDigitInfo.end()) fCheckDigitInfo.erase(it);
}

void TMrzBaseParser::ClearCheckDigitInfo()
{
    fCheckDigitInfo.clear();
}

// ---------------------------------------------------------------------------
// Text helpers

std::string TMrzBaseParser::cleanPart(std::string_view text)
{
    // Trims bytes up to 0x20 at both ends, then trailing fillers. "AB<<<\n" becomes "AB", while
    // inner fillers, as in "A<B", stay.
    const auto trimmed = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && trimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && trimmed(text.back())) text.remove_suffix(1);
    while (!text.empty() && text.back() == '<') text.remove_suffix(1);
    return std::string(text);
}

std::string TMrzBaseParser::joined(std::initializer_list<std::string_view> pieces)
{
    // Sizes are summed first, so the result is allocated once.
    size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (std::string_view piece : pieces) out += piece;
    return out;
}

bool TMrzBaseParser::digitsOnly(std::string_view text, bool fillerAllowed)
{
    // An empty text passes.
    return std::all_of(text.begin(), text.end(), [fillerAllowed](char c) {
        return (c >= '0' && c <= '9') || (fillerAllowed && c == '<');
    });
}

// ---------------------------------------------------------------------------
// Result items

void TMrzBaseParser::writeCheckItem(TMrzJsonWriter& out, std::string_view uid, std::string_view title,
                                    std::string_view subtitle, std::string_view info, std::string_view reason,
                                    std::string_view state, int32_t stateint)
{
    // Eight members in a fixed order; TCheckStateWatch reads stateint.
    out.beginObject();
    out.str("uid", uid);
    out.str("title", title);
    out.str("subtitle", subtitle);
    out.str("info", info);
    out.str("reason", reason);
    out.str("state", state);
    out.integer("stateint", stateint);
    out.endObject();
}

void TMrzBaseParser::writeDetailItem(TMrzJsonWriter& out, std::string_view uid, std::string_view title,
                                     bool isheader, std::string_view subtitle, std::string_view info,
                                     std::string_view icon, std::string_view stateid, int32_t stateint)
{
    out.beginObject();
    out.boolean("isheader", isheader);
    out.str("uid", uid);
    out.str("title", title);
    out.str("subtitle", subtitle);
    out.str("info", info);
    out.str("icon", icon);
    out.str("stateid", stateid);
    out.integer("stateint", stateint);
    out.endObject();
}

void TMrzBaseParser::writeExpiryCheck(TMrzJsonWriter& checks, std::string_view expiryDate)
{
    // An expiry that does not parse gives a value isNoDate reports, and the check fails.
    const plat::DateValue expiry = parseMrzDate(expiryDate, false);
    // The expiry is a whole day, so "now is before it" is "today is before
    // it" (and today is read once per parse).
    const bool valid = !isNoDate(expiry) && mrzToday() < expiry;
    // An expiry equal to today fails, since the test is strictly "before".
    writeCheckItem(checks, "doc-valid-period", "Document Expiration", "Check if document has not expired", "",
                   "", valid ? kSuccess : kFailed, valid ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Queries

std::string TMrzBaseParser::docIdCode() const
{
    // For example, code "I" and sub code "<" give "I-<-" followed by the type name.
    return documentCode + "-" + documentSubCode + "-" + mrzTypeName(mrzType());
}

std::string_view TMrzBaseParser::docIdName() const
{
    // Looked up in the provider's table, which the constructor sets to TMrzDocTypes::standard().
    return MrzDocTypesProvider->findNiceDocType(mrzType(), documentCode, documentSubCode);
}

bool TMrzBaseParser::isValidDocument() const
{
    // Calls mrzType, so on the base class this throws rather than returning false.
    return !documentCode.empty() && mrzType() != TMRZType::UNKNOWN;
}

std::string TMrzBaseParser::getPartValue(std::string_view id) const
{
    // getPart keeps ids unique, and an id never read gives an empty string.
    for (const TMrzPart& part : fAllParts)
        if (part.id == id) return part.val;
    return {};
}

void TMrzBaseParser::addIssue(const std::string& text)
{
    issues.push_back(text);
    // Always stored; echoed to the console only when the console is enabled.
    if (plat::consoleEnabled()) plat::consoleLine("Issue: " + text);
}

TMrzIssueProc TMrzBaseParser::issueProc()
{
    // The callback captures this, so it must not be called once the parser is gone.
    return [this](const std::string& text) { addIssue(text); };
}

// ---------------------------------------------------------------------------
// Extraction and corrections

std::string TMrzBaseParser::getPart(TMrzData& data, const TMrzPart& part, bool keepRaw)
{
    // Checked in 64 bits, so offset + length cannot wrap; a part outside its line ends the parse
    // with EMrzError.
    const bool fits = part.line >= 0 && part.line < data.LineCount() && part.offset >= 0 &&
                      part.length >= 0 &&
                      static_cast<int64_t>(data.GetLine(part.line).size()) >=
                          static_cast<int64_t>(part.offset) + part.length;
    if (!fits) throw EMrzError("Invalid Part: " + partDescription(part));

    std::string_view value = std::string_view(data.GetLine(part.line))
                                 .substr(static_cast<size_t>(part.offset), static_cast<size_t>(part.length));
    std::string corrected;
    // Correcting needs both usecorrector and a corrector other than NONE. The result is written
    // back into the line, so a later part overlapping it, such as a composite, reads the corrected
    // characters.
    if (mrzParams().usecorrector && part.corrector != TMrzPartCorrentionType::NONE) {
        corrected = MrzCorrectorProvider->correct(part.corrector, value);
        // The line may change below: from here on the value is the copy.
        value = corrected;
        // Only a change reported by replacePart marks the parser corrected and refreshes
        // fCorrectedData.
        if (data.replacePart(part, corrected)) {
            fDidCorrect = true;
            fCorrectedData = data.getCompiledData("\n");
        }
    }

    // Parts with an empty id are read but not recorded. A repeated id overwrites its slot, so
    // rawparts shows the latest read.
    if (!part.id.empty()) {
        const auto it = std::find_if(fAllParts.begin(), fAllParts.end(),
                                     [&](const TMrzPart& p) { return p.id == part.id; });
        TMrzPart& slot = it != fAllParts.end() ? *it : fAllParts.emplace_back();
        slot.id = part.id;
        slot.line = part.line;
        slot.offset = part.offset;
        slot.corrector = part.corrector;
        slot.length = part.length;
        // The recorded value is the corrected text before cleaning.
        slot.val.assign(value);
    }

    // Single characters such as check digits and sex are never cleaned, so a filler read there
    // stays. keepRaw, or FAutoCleanParts off, returns the text as is.
    if (FAutoCleanParts && part.length >= 2 && !keepRaw) return cleanPart(value);
    return std::string(value);
}

std::string TMrzBaseParser::getPart(const TMrzPart& part, bool keepRaw)
{
    // Reads from the document the parser was built on.
    return getPart(*fRefData, part, keepRaw);
}

bool TMrzBaseParser::applyCorrection(const TMrzPart& part, const std::string& value)
{
    // No change in the line leaves the corrected flag alone and returns false.
    if (!fRefData->replacePart(part, value)) return false;
    markCorrected();
    return true;
}

// For corrections made directly on fRefData outside getPart; keeps fCorrectedData equal to the
// current lines.
void TMrzBaseParser::markCorrected()
{
    fDidCorrect = true;
    fCorrectedData = fRefData->getCompiledData("\n");
}

}  // namespace lintara
