// Parser choice: order of precedence, experimental providers, and what the
// chosen parser is given before the library asks it for its document.
#include <gtest/gtest.h>

#include <memory>

#include "mrz_parsing/MrzParserHandler.h"
#include "mrz_parsing/MrzSettings.h"

using namespace lintara;

namespace {

// Stands in for a real parser: its document is only the tag of the provider that built it, and it
// counts postParse calls, so a test can see which provider won and that the handler finished the
// parser.
class FakeParser : public TMrzBaseParser {
public:
    FakeParser(TMrzData& data, int tag) : TMrzBaseParser(data), tag(tag) {}
    void postParse() override { ++postParses; }
    nlohmann::ordered_json asJson() override { return {{"tag", tag}}; }
    int tag;
    // Starts at zero, so the value of one after parseData shows the handler called postParse
    // exactly once before handing the parser back.
    int postParses = 0;
};

// Scripted provider: accepts is its canParse answer, builds false makes performParse return null
// after accepting, and asked counts canParse calls, which shows where the handler's search
// stopped.
class FakeProvider : public TParserProvider {
public:
    FakeProvider(bool accepts, int tag, bool builds = true) : accepts(accepts), tag(tag), builds(builds) {}
    bool canParse(const lintara::TMrzData&) override
    {
        ++asked;
        return accepts;
    }
    std::unique_ptr<lintara::TMrzBaseParser> performParse(TMrzData& data) override
    {
        if (!builds) return nullptr;
        return std::make_unique<FakeParser>(data, tag);
    }
    bool accepts;
    int tag;
    bool builds;
    int asked = 0;
};

class ParserHandlerTest : public ::testing::Test {
protected:
    // The experimental test writes the global enableexperimental flag, so the parameters are reset
    // before and after each test to keep that change from reaching other tests.
    void SetUp() override { lintara::setMrzDefaults(); }
    void TearDown() override { lintara::setMrzDefaults(); }

    // Adds a provider and keeps a view of it for the checks.
    FakeProvider* add(lintara::TMrzParserHandler& h, bool experimental, bool accepts, int tag,
                      bool builds = true)
    {
        auto p = std::make_unique<FakeProvider>(accepts, tag, builds);
        // The raw pointer is taken before the move; the handler then owns the provider, so the
        // view is valid only while that handler lives.
        FakeProvider* view = p.get();
        h.addProvider(std::move(p), experimental);
        return view;
    }

    // The content of this data does not matter here, because the fakes never read it.
    std::unique_ptr<lintara::TMrzData> data = TMrzData::fromRawString(std::string(88, '<'));
};

const FakeParser& fake(const std::unique_ptr<lintara::TMrzBaseParser>& p)
{
    // A reference dynamic_cast throws std::bad_cast instead of returning null, so a parser of
    // another class fails the test loudly.
    return dynamic_cast<const FakeParser&>(*p);
}

TEST_F(ParserHandlerTest, TheFirstAcceptingProviderBuildsTheParser)
{
    // The TEmpty tag gives a handler with no providers of its own, so only the fakes added below
    // take part.
    lintara::TMrzParserHandler h{TMrzParserHandler::TEmpty{}};
    FakeProvider* refuses = add(h, false, false, 1);
    add(h, false, true, 2);
    FakeProvider* later = add(h, false, true, 3);
    auto parser = h.parseData(*data);
    ASSERT_TRUE(parser);
    EXPECT_EQ(fake(parser).tag, 2);
    EXPECT_EQ(fake(parser).postParses, 1);
    EXPECT_FALSE(parser->isExperimental());
    // The refusing provider is asked once and tag 2 wins. Tag 3 is never asked, so the search
    // stops at the first provider that accepts, in the order they were added.
    EXPECT_EQ(refuses->asked, 1);
    EXPECT_EQ(later->asked, 0);
}

TEST_F(ParserHandlerTest, ExperimentalProvidersOnlyWhenAllowed)
{
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        // The experimental provider is added first and accepts. When allowed it wins and the
        // parser is marked experimental. When not allowed it is skipped without even being asked.
        lintara::mrzParams().enableexperimental = allowed;
        lintara::TMrzParserHandler h{TMrzParserHandler::TEmpty{}};
        FakeProvider* experimental = add(h, true, true, 1);
        add(h, false, true, 2);
        auto parser = h.parseData(*data);
        ASSERT_TRUE(parser);
        EXPECT_EQ(fake(parser).tag, allowed ? 1 : 2);
        EXPECT_EQ(parser->isExperimental(), allowed);
        EXPECT_EQ(experimental->asked, allowed ? 1 : 0);
    }
}

TEST_F(ParserHandlerTest, NoParser)
{
    lintara::TMrzParserHandler none{TMrzParserHandler::TEmpty{}};
    // A handler with no providers answers null, not an error.
    EXPECT_FALSE(none.parseData(*data));

    TMrzParserHandler refusing{TMrzParserHandler::TEmpty{}};
    add(refusing, false, false, 1);
    EXPECT_FALSE(refusing.parseData(*data));

    // An accepting provider that builds nothing ends the search.
    TMrzParserHandler empty{TMrzParserHandler::TEmpty{}};
    add(empty, false, true, 1, false);
    FakeProvider* after = add(empty, false, true, 2);
    EXPECT_FALSE(empty.parseData(*data));
    // Zero shows that the later accepting provider was never consulted after the null build.
    EXPECT_EQ(after->asked, 0);
}

}  // namespace
