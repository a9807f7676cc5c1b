// How chip data gets an MRZ text parsed: through the library's MRZ client.
// DG1 and the result data take such a function, so tests can hand them
// another one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "mrz_client/uLintaraHandler.h"

namespace sorvane {

// Gets the MRZ text and gives its result document, or none.
using TMrzParser = std::function<std::unique_ptr<lintara::TLintaraResult>(const std::string& mrz)>;

// A parser over the MRZ client: ParseMRZ(mrz, true) ("<" accepted in
// check-digit positions). The client must outlive the parser.
TMrzParser mrzParserOf(lintara::TLintaraHandler& client);

}  // namespace sorvane
