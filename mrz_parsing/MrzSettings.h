// The six parameters that steer the MRZ parsing library, one set per
// process, and their copy in the per-user registry store under
// "Software\brelm\lintara". Inside the library every access runs under the
// library's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lintara {

inline constexpr const char* kMrzSettingsKey = "Software\\brelm\\lintara";

// Parameter ids as the exports number them: 1-4 are booleans
// (MRZ_SetParam/MRZ_GetParam), 5-6 integers (MRZ_SetParamValue/MRZ_GetParamValue).
enum TMrzParamId : int32_t {
    mpIgnoreFillerNonZero = 1,
    mpUseCorrector = 2,
    mpEnableExperimental = 3,
    mpEnableAgeCheck = 4,
    mpAgeBottom = 5,
    mpAgeTop = 6,
};

// The values; plain data so that the unload save can read them at any point
// of static destruction.
struct TMrzParams {
    bool ignorefillernonzero = true;  // a "<" in a check-digit position counts as correct
    bool usecorrector = false;        // reading-error corrections
    bool enableexperimental = true;   // experimental parsers take part in selection
    bool enableagecheck = true;       // stored and served only
    int32_t agebottom = 18;           // stored and served only
    int32_t agetop = 18;              // stored and served only
};

// The process-wide parameters.
TMrzParams& mrzParams();

// Back to the six defaults.
void setMrzDefaults();

// Defaults, then the registry values in the order usecorrector,
// ignorefillernonzero, enableexperimental, enableagecheck, agebottom, agetop;
// the first value that is missing or not a 32-bit integer ends the reading
// and it and the values after it keep their defaults. Silent on every failure.
void loadMrzSettings();

// Writes all six values in the same order (booleans as 1/0), creating the
// key when missing; the first failed write ends the writing. Silent; false
// when not everything was written.
bool saveMrzSettings();

// Access by id: std::nullopt for an id outside the boolean (1-4) or the
// integer (5-6) range; a set with such an id changes nothing.
std::optional<bool> getMrzBoolParam(int32_t id);
bool setMrzBoolParam(int32_t id, bool value);
std::optional<int32_t> getMrzIntParam(int32_t id);
bool setMrzIntParam(int32_t id, int32_t value);

}  // namespace lintara
