// The root of every decoded chip file (EF.COM, EF.SOD, EF.CVCA, the data
// groups): one BER-TLV data object whose outer tag names the file. The object
// keeps the file's bytes, checks the outer tag and hands the outer value to
// the subclass's decoder; decoders note content faults in the object's error
// list instead of raising.
//
// Construction is two-phase because a constructor cannot reach a subclass's
// virtual decoder: a file object is made only by createLDSFile<T>(args...),
// which constructs T (its constructor only keeps the bytes) and then runs
// the decode (afterCreate, outer tag, outer length, readContents). Concrete
// classes offer `static std::unique_ptr<T> Create(TTLVByteArray data)` over
// it. Their constructors take a TLDSCreateKey first, which only
// createLDSFile can make, so no undecoded file object ever exists.
//
// What raises out of Create (the object is not built):
// - ETLVException "Tags do not match %d - %d" (filled in with the principal
//   accepted tag and the tag found) for a wrong outer tag;
// - ETLVException when no outer tag can be read at all (empty data);
// - ETLVException with the stream's texts "Not at start of tag", "Not at
//   start of length", "Not reading value": a TLV stream used out of order;
// - every exception a decoder's CMS, ASN.1, key or MRZ classes raise.
// What is recorded instead (the object is built with what was read):
// - an outer length beyond the data (lfeWrongLength; the bytes there are
//   decoded), and
// - any other ETLVException out of readContents (cut-short or overlong data
//   inside the value): one lfeReadError entry with the stream's text, p1 the
//   read position in the value and p2 the bytes left there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

enum TLDSFileError : int32_t {
    lfeNoError = 0,
    lfeUnexpectedTag = 1,
    lfeWrongLength = 2,
    lfeReadError = 3,
};

// One content fault. msg is the text as the decoder gave it (a format text
// such as "Wrong list tag, expected %d, got %d" is not filled in; its numbers
// are p1, the expected or principal value, and p2, the value found), followed
// by "  - (" + the file's class name + ")".
struct TLDSError {
    TLDSFileError aType = lfeNoError;
    std::string msg;
    int32_t p1 = 0;
    int32_t p2 = 0;
};
using TLDSErrorList = std::vector<TLDSError>;

class TTagLDSFile;

template <class T, class... Args>
std::unique_ptr<T> createLDSFile(Args&&... args);

// The pass that only createLDSFile can make; constructors of file classes
// take it first and hand it to their base.
class TLDSCreateKey {
private:
    TLDSCreateKey() = default;
    template <class T, class... Args>
    friend std::unique_ptr<T> createLDSFile(Args&&... args);
};

class TTagLDSFile {
public:
    virtual ~TTagLDSFile();
    TTagLDSFile(const TTagLDSFile&) = delete;
    TTagLDSFile& operator=(const TTagLDSFile&) = delete;

    // The whole file as given, outer tag and length included (bytes after
    // the outer object too).
    const TTLVByteArray& rawBytes() const { return rawData; }
    const TLDSErrorList& Errors() const { return fErrorList; }
    // The outer tags this class accepts, the principal one first.
    const std::vector<int32_t>& tags() const { return ftags; }
    // The outer length as the file announced it.
    int32_t outerLength() const { return flength; }

    // The class name the error texts carry ("TICAODG11File").
    virtual std::string_view className() const = 0;

    // Appends a content fault (see TLDSError) and returns it.
    TLDSError addError(TLDSFileError aType, std::string_view msg, int32_t p1, int32_t p2);

protected:
    // Keeps the accepted tags and a copy of the data; decodes nothing.
    TTagLDSFile(TLDSCreateKey key, std::vector<int32_t> acceptedTags, TTLVByteArray data);

    // Called before the file is read: subclasses make their owned members here.
    virtual void afterCreate() {}
    // The decoder; tlvStream covers the outer object's value only.
    virtual void readContents(TTLVStream& tlvStream) = 0;

private:
    template <class T, class... Args>
    friend std::unique_ptr<T> createLDSFile(Args&&... args);

    // afterCreate, outer tag and length, readContents (see the file comment).
    void decode();

    std::vector<int32_t> ftags;
    int32_t flength = 0;
    TTLVByteArray rawData;
    std::unique_ptr<TTLVStream> tlvInputStream;
    TLDSErrorList fErrorList;
};

// readLength for decoders: data that ends before the length raises
// ETLVException (a content fault the file records) instead of answering 0
// and leaving the stream waiting for a length, which would make the next
// read out of order.
int32_t readLDSLength(TTLVStream& tlvStream);
// Whether the exception is the stream's report of a call out of order
// ("Not at start of tag", "Not at start of length", "Not reading value").
bool isTLVOutOfOrder(const ETLVException& e);

// Makes a file object of class T from its constructor's arguments (without
// the key) and decodes it. Raises what the decode raises.
template <class T, class... Args>
std::unique_ptr<T> createLDSFile(Args&&... args)
{
    auto file = std::make_unique<T>(TLDSCreateKey{}, std::forward<Args>(args)...);
    static_cast<TTagLDSFile&>(*file).decode();
    return file;
}

}  // namespace sorvane
