/*
 * Builds the text dump by writing a fixed header and then walking the element tree depth-first,
 * one record per real element. The virtual root (Level -1) writes no line of its own, but its
 * children are still visited when recursive, so dumping a parser's root lists its top-level
 * elements. Value text comes from the element's TagInfo and ValuePreview. Long values are cut into
 * fixed-width slices, each on its own continuation line under the blank header columns.
 */
#include "chip_reading/asn1/Asn1ExporterText.h"

#include <algorithm>
#include <cstdio>

namespace sorvane {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kContinuation = "      |      |       |";
// Values are wrapped at 67 characters less the indentation; deep elements
// keep at least this many, so wrapping always moves forward.
constexpr int kMinWidth = 16;

void dumpElement(const TBrelmASN1Tag& tag, std::string& out, bool recursive)
{
    if (!tag.isVirtual()) {
        char head[64];
        std::snprintf(head, sizeof head, "%6lld|%6lld|%7d|", static_cast<long long>(tag.offset),
                      static_cast<long long>(tag.dataLen), tag.dataFieldLen);
        out += head;
        out.append(static_cast<size_t>(3 * std::max(tag.Level, 0)), ' ');
        out += asn1TypeLabel(tag.tagClass, tag.tagNum);
        out += " : ";
        if (!tag.tagConstructed && !tag.HasChildren()) {
            const std::string info = tag.TagInfo();
            const std::string preview = tag.ValuePreview(static_cast<size_t>(tag.dataLen));
            const std::string value = info.empty() ? preview : "[" + info + "] " + preview;
            // Worked widths: Level 0 gives 67 columns and Level 2 gives 61. From Level 17 on, the
            // width stays at 16.
            const size_t width = static_cast<size_t>(std::max(67 - 3 * tag.Level, kMinWidth));
            // The test measures only the preview, while the printed text also includes the
            // bracketed info. A short preview with long info therefore stays on one line.
            if (preview.size() <= width) {
                out += value;
            } else {
                const std::string indent(static_cast<size_t>(3 * (tag.Level + 1)), ' ');
                // Wrapped output starts on a new line after " : ". A 150-character value at width
                // 61 becomes three continuation lines of 61, 61 and 28 characters.
                for (size_t pos = 0; pos < value.size(); pos += width) {
                    out += kLineEnd;
                    out += kContinuation;
                    out += indent;
                    out += value.substr(pos, width);
                }
            }
        }
        out += kLineEnd;
    }
    if (recursive)
        for (const auto& child : tag.Nodes()) dumpElement(*child, out, recursive);
}

}  // namespace

void asn1TextDump(const TBrelmASN1Tag& tag, std::string& stream, bool recursive)
{
    stream += "Offset| Len  |LenByte|";
    stream += kLineEnd;
    // The 70 '=' signs run under the indented label and value column.
    stream += "======+======+=======+" + std::string(70, '=');
    stream += kLineEnd;
    dumpElement(tag, stream, recursive);
}

std::string asn1DumpText(const TBrelmASN1Tag& tag, bool recursive)
{
    std::string out;
    asn1TextDump(tag, out, recursive);
    return out;
}

}  // namespace sorvane
