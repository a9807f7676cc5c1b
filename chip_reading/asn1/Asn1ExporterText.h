// Indented text dump of an ASN.1 element tree, for reading logs: a two-line
// header, then one line per element (offset, content length, length-field
// size, indented type label, and for a primitive leaf its description and
// value preview, wrapped onto continuation lines when long). Lines end CR LF.
#pragma once

#include <string>

#include "chip_reading/asn1/Asn1Parser.h"

namespace sorvane {

// Appends the header and the lines of tag (and, when recursive, of its
// descendants, depth-first) to stream.
void asn1TextDump(const TBrelmASN1Tag& tag, std::string& stream, bool recursive);
std::string asn1DumpText(const TBrelmASN1Tag& tag, bool recursive);

}  // namespace sorvane
