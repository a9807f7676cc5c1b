/*
 * Checks velmora::BorkText, the pseudo-language rewrite, against a table of inputs and expected
 * outputs. The table covers letter substitutions, a full stop that gains " Bork!", the blank added
 * after a final word, and empty or punctuation-only text.
 */
#include <gtest/gtest.h>

#include "app/lang/bork.h"

TEST(BorkText, RewritesWordsByTheLetterRules)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Hello.", "Hellu. Bork!"},
        {"nation", "nashun "},
        {"window", "veendoo "},
        {"over", "oofer "},
        {"the", "zee "},
        {"The end.", "Zee ind. Bork!"},
        {"Hello world.", "Hellu vurld. Bork!"},
        {"Bork.", "Bork. Bork!"},
        {"BORK bork", "BORK bork "},
        {"Anna", "Unne "},
        {"Auto", "Ootu "},
        {"Apple", "Epple-a "},
        {"ewe", "ive-a "},
        {"fifth", "feefft "},
        {"birth", "burt "},
        {"Vivid", "Feefid "},
        {"Umbrella", "Umbrelle "},
        {"sun", "soon "},
        {"a. b", "e. b "},  // the blank after the last word is the last separator
        {"x\ty", "x\ty "},
        {"ab,cd", "ab,cd "},
        {"\xC3\x9C"
         "ber",
         "\xC3\x9C"
         "ber "},  // characters from 128 up belong to the word
        {"", ""},
        {"...", "... Bork!"},
    };
    // Both sides go through QString::fromUtf8, so the byte strings in the table are compared as
    // QStrings. The raw input is streamed as the failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(velmora::BorkText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
