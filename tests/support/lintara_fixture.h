// A test fixture over liblintara.so as a host meets it (lintara_lib.h): the
// library started, the three switches at the values this system runs with,
// and MRZ_Parse followed by the two-call copy of the result as a document.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/lintara_lib.h"

class LintaraDocumentTest : public ::testing::Test {
protected:
    using json = nlohmann::ordered_json;

    void SetUp() override
    {
        ASSERT_TRUE(lintara().ok()) << lintara().error;
        L = &lintara();
        const int32_t rc = L->Init();
        ASSERT_TRUE(rc == 0 || rc == 2) << rc;
        setDefaults();
    }
    void TearDown() override { setDefaults(); }

    void setDefaults() const
    {
        ASSERT_EQ(L->SetParam(1, 1), 0);  // ignorefillernonzero
        ASSERT_EQ(L->SetParam(2, 0), 0);  // usecorrector
        ASSERT_EQ(L->SetParam(3, 1), 0);  // enableexperimental
    }

    // The result document of a parse that answers expectedStatus; every
    // byte of the text is ASCII.
    json parse(const std::string& text, int32_t expectedStatus = 0) const
    {
        int32_t rc = -1;
        const std::string result = L->parse(text, &rc);
        EXPECT_EQ(rc, expectedStatus) << result;
        for (unsigned char c : result) EXPECT_LT(c, 0x80);
        json doc = json::parse(result, nullptr, false);
        EXPECT_FALSE(doc.is_discarded()) << result;
        return doc;
    }

    const LintaraLib* L = nullptr;
};
