// Parses arbitrary bytes into the ASN.1 element tree and exercises everything
// the chip library does with a tree: walking it, previews, the text dump,
// re-encoding, and the public-key wrapper. Checks the tree's own invariants.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "chip_reading/asn1/Asn1ExporterText.h"
#include "chip_reading/asn1/Asn1Parser.h"
#include "chip_reading/asn1/uBrelmPubKey.h"

using namespace sorvane;

namespace {

void require(bool ok)
{
    if (!ok) std::abort();
}

void walk(const TBrelmASN1Tag& tag, std::span<const uint8_t> input)
{
    if (!tag.isVirtual()) {
        require(tag.Level >= 0 && tag.Level < kAsn1MaxDepth);
        require(tag.offset >= 0 && tag.offset + tag.totalSize() <= static_cast<int64_t>(input.size()));
        require(tag.rawData.size() == static_cast<size_t>(tag.dataLen));
        (void)tag.TagInfo();
        (void)tag.ValuePreview(static_cast<size_t>(tag.dataLen));
        (void)tag.ValuePreview(8);
        (void)tag.AsLong();
        (void)tag.AsOID();
    }
    for (int32_t i = 0; i < tag.ChildCount(); ++i) {
        const TBrelmASN1Tag* child = tag.getChild(i);
        require(child->Parent == &tag && child->Index == i && child->Level == tag.Level + 1);
        walk(*child, input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> input(data, size);
    // No description files are read: the folder is one that does not exist.
    static const bool once = [] {
        asn1SetDescriptionFolder("/nonexistent-asn1-defs");
        return true;
    }();
    (void)once;

    TBrelmASN1Parser parser;
    parser.ParseASN1(input);
    walk(parser.VirtRootTag(), input);

    for (const auto& top : parser.Nodes()) {
        // What is written back parses again as one element of exactly its
        // size; the one exception is a constructed BIT STRING whose content
        // did not parse, which is written with an empty content.
        const TASN1Bytes written = top->TagAsRawData();
        TBrelmASN1Parser again;
        again.ParseASN1(written);
        const bool emptyBitString =
            top->tagConstructed && !top->HasChildren() && top->tagClass == 0 && top->tagNum == 3;
        require(again.Nodes().Count() == 1 || (emptyBitString && again.Nodes().Count() == 0));
        if (again.Nodes().Count() == 1)
            require(again.Nodes()[0]->totalSize() == static_cast<int64_t>(written.size()));
        (void)asn1DumpText(*top, true);
    }
    (void)TBrelmASN1Parser::parseToDump(input);

    const TPublicKey key(std::vector<uint8_t>(input.begin(), input.end()));
    (void)key.asRawKey();

    (void)oidBytesToText(input);
    (void)asn1Utf8Text(input, size);
    (void)asn1UtcTimeText(input, size);
    (void)asn1GeneralizedTimeText(input, size);
    size_t pos = 0;
    int32_t lengthSize = 0;
    int64_t length = 0;
    asn1ReadLength(input, pos, lengthSize, length);
    require(pos <= size);
    return 0;
}
