// Repairs typical OCR-B reading errors of MRZ scanners (0 for O, 1 for I, 8
// for B ...): substitution tables chosen by a part's corrector kind, and the
// document-number trials that turn the letter O into the digit 0 only when
// the number's check digit then fits. Stateless; every parser owns one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mrz_parsing/MrzPart.h"

namespace lintara {

class TMrzCorrector {
public:
    // Character-by-character substitutions on a copy; the length never changes.
    // Letters: 0->O 1->I 2->Z 4->A 5->S 6->G 7->T 8->B.
    static std::string asAlpha(std::string_view text);
    static std::string asAlphaOrFiller(std::string_view text);
    // Digits: A->4 B->8 D->0 E->8 G->6 I->1 O->0 Q->0 S->5 T->1 U->0 Z->2; a filler stays.
    static std::string asNumber(std::string_view text);
    // For check-digit positions: the digit table, and a filler stays a filler.
    // A "<" there is meaningful (the long document number, or a check digit
    // the issuer left out), so it is never turned into a digit.
    static std::string asNumberOrFiller(std::string_view text);
    // 7->">" E->F H->M P->F. Note that ">" lies outside the MRZ alphabet.
    static std::string asGender(std::string_view text);
    // 1->I 4->A F->P.
    static std::string asDoc(std::string_view text);

    // The substitution of a corrector kind; NONE gives the text unchanged.
    static std::string correct(TMrzPartCorrentionType kind, std::string_view text);

    // The document number with O->0 trials against its check character
    // (first character of `check`): a number that fits gets only its leading
    // O's replaced, one that does not fit every O; a trial is kept only when
    // the check then fits. An empty check gives the number unchanged.
    static std::string docNumChecks(std::string_view number, std::string_view check);

    // The same trial on the `length` characters from 0-based `start` inside
    // `data` (nothing outside that window changes; the result keeps the
    // length of data). The check is computed over the whole data. An empty
    // check or a window outside the data gives data unchanged.
    static std::string subDocNumChecks(std::string_view data, size_t start, size_t length,
                                       std::string_view check);

    // data is not empty and its check digit (with a "<" for 0 when check is
    // "<") equals check. Data holding a character outside the MRZ alphabet
    // never fits.
    static bool checkDigitFits(std::string_view data, char check);

    // The leading run of `from` becomes `to`; the first other character ends the run.
    static std::string replaceLeading(std::string_view text, char from, char to);
};

}  // namespace lintara
