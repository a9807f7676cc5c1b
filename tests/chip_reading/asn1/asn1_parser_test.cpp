// The element tree: structure by position, tolerant parsing of OCTET/BIT
// STRING contents, re-encoding, and malformed input that must never read out
// of range or recurse without bound.
#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "chip_reading/asn1/Asn1Parser.h"
#include "tests/chip_reading/support/der_fixtures.h"

using namespace sorvane;
using asn1test::Bytes;
using asn1test::hex;

namespace {

// Every child sits where its parent's content says, knows its parent, index
// and level, and holds exactly its content bytes.
void checkPlacement(const TBrelmASN1Tag& tag, std::span<const uint8_t> input)
{
    const bool bitString = tag.tagClass == 0 && tag.tagNum == 3;
    int64_t pos = tag.isVirtual() ? 0 : tag.offset + tag.tagLen + tag.dataFieldLen + (bitString ? 1 : 0);
    for (int32_t i = 0; i < tag.ChildCount(); ++i) {
        const TBrelmASN1Tag& child = *tag.getChild(i);
        ASSERT_EQ(child.Parent, &tag);
        ASSERT_EQ(child.Index, i);
        ASSERT_EQ(child.Level, tag.Level + 1);
        ASSERT_EQ(child.offset, pos);
        ASSERT_EQ(child.rawData.size(), static_cast<size_t>(child.dataLen));
        const auto content = input.subspan(static_cast<size_t>(pos + child.tagLen + child.dataFieldLen),
                                           static_cast<size_t>(child.dataLen));
        ASSERT_TRUE(std::equal(content.begin(), content.end(), child.rawData.begin()));
        pos += child.totalSize();
        checkPlacement(child, input);
    }
    if (!tag.isVirtual() && tag.HasChildren()) {
        EXPECT_EQ(pos, tag.offset + tag.totalSize()) << "children fill the content";
    }
}

int maxLevel(const TBrelmASN1Tag& tag)
{
    int level = tag.Level;
    for (const auto& child : tag.Nodes()) level = std::max(level, maxLevel(*child));
    return level;
}

std::string tmText(const ASN1_TIME* t, bool fourDigitYear)
{
    struct tm tm {};
    ASN1_TIME_to_tm(t, &tm);
    char buf[64];
    if (fourDigitYear)
        std::snprintf(buf, sizeof buf, "%02d-%02d-%04d %02d:%02d:%02d GMT ", tm.tm_mday, tm.tm_mon + 1,
                      tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    else
        std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d:%02d GMT ", tm.tm_mday, tm.tm_mon + 1,
                      tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

struct Pki {
    asn1test::Pkey cscaKey = asn1test::makeEcKey("brainpoolP256r1", true);
    asn1test::Cert csca = asn1test::makeCert(cscaKey.get(), "CSCA Test", nullptr, nullptr, true);
    asn1test::Pkey dsKey = asn1test::makeEcKey("prime256v1");
    asn1test::Cert ds = asn1test::makeCert(dsKey.get(), "Document Signer Zo\xC3\xAB", cscaKey.get(),
                                           csca.get(), false, "20600101120000Z");
};

const Pki& pki()
{
    static const Pki instance;
    return instance;
}

}  // namespace

TEST(Asn1Tree, SmallStructuresFromTheirBytes)
{
    TBrelmASN1Parser p;

    p.ParseASN1(hex("30 03 02 01 05"));
    ASSERT_EQ(p.Nodes().Count(), 1);
    TBrelmASN1Tag* seq = p.Nodes()[0];
    EXPECT_TRUE(seq->isSequence());
    EXPECT_EQ(seq->offset, 0);
    EXPECT_EQ(seq->dataLen, 3);
    EXPECT_EQ(seq->dataFieldLen, 1);
    EXPECT_EQ(seq->Level, 0);
    EXPECT_EQ(seq->Parent, &p.VirtRootTag());
    ASSERT_EQ(seq->ChildCount(), 1);
    EXPECT_EQ(seq->getChild(0)->AsLong(), 5);
    EXPECT_EQ(seq->getChild(0)->ValuePreview(100), "5");
    EXPECT_EQ(seq->getChild(0)->offset, 2);
    EXPECT_EQ(seq->AsLong(), 0);  // not an INTEGER

    // An OCTET STRING whose content is one complete element gets it as a child;
    // content cut short stays bytes.
    p.ParseASN1(hex("04 04 30 02 05 00"));
    ASSERT_EQ(p.Nodes().Count(), 1);
    EXPECT_EQ(p.Nodes()[0]->ChildCount(), 1);
    EXPECT_TRUE(p.Nodes()[0]->getChild(0)->isSequence());
    p.ParseASN1(hex("04 03 30 02 05"));
    ASSERT_EQ(p.Nodes().Count(), 1);
    EXPECT_EQ(p.Nodes()[0]->ChildCount(), 0);
    EXPECT_EQ(p.Nodes()[0]->rawData, hex("30 02 05"));
    // Two elements that do not fill the content exactly are dropped too.
    p.ParseASN1(hex("04 05 05 00 05 00 FF"));
    EXPECT_EQ(p.Nodes()[0]->ChildCount(), 0);

    // A BIT STRING: unused-bits byte, then a SEQUENCE child.
    p.ParseASN1(hex("03 05 00 30 02 05 00"));
    TBrelmASN1Tag* bits = p.Nodes()[0];
    EXPECT_EQ(bits->unUsedBits, 0);
    ASSERT_EQ(bits->ChildCount(), 1);
    EXPECT_EQ(bits->getChild(0)->offset, 3);
    EXPECT_EQ(bits->ValuePreview(100), "");
    EXPECT_EQ(bits->rawData, hex("00 30 02 05 00"));
    // An empty BIT STRING is malformed (no unused-bits byte).
    p.ParseASN1(hex("03 00"));
    EXPECT_EQ(p.Nodes().Count(), 0);

    // End-of-contents or zero padding ends the top-level list.
    p.ParseASN1(hex("30 03 02 01 05 00 00 30 00"));
    EXPECT_EQ(p.Nodes().Count(), 1);

    // Indefinite lengths are not parsed.
    p.ParseASN1(hex("30 80 02 01 05 00 00"));
    EXPECT_EQ(p.Nodes().Count(), 0);

    // A constructed element whose content does not parse keeps its bytes but
    // no children, and is written back as its tag and an empty content.
    p.ParseASN1(hex("30 03 02 05 01"));
    ASSERT_EQ(p.Nodes().Count(), 1);
    EXPECT_EQ(p.Nodes()[0]->ChildCount(), 0);
    EXPECT_EQ(p.Nodes()[0]->rawData, hex("02 05 01"));
    EXPECT_EQ(p.Nodes()[0]->TagAsRawData(), hex("30 00"));
    EXPECT_EQ(p.Nodes()[0]->ValuePreview(100), "<children>");

    // Parsing again replaces the earlier tree.
    p.ParseASN1(hex("05 00 05 00"));
    EXPECT_EQ(p.Nodes().Count(), 2);
    EXPECT_EQ(p.Nodes()[1]->Index, 1);
    EXPECT_EQ(p.Nodes()[1]->offset, 2);
}

TEST(Asn1Tree, HighTagNumbersAndTheUniversalNumberRule)
{
    TBrelmASN1Parser p;

    // APPLICATION 97 (constructed) holding APPLICATION 31 (primitive).
    p.ParseASN1(hex("7F 61 05 5F 1F 02 AA BB"));
    ASSERT_EQ(p.Nodes().Count(), 1);
    TBrelmASN1Tag* outer = p.Nodes()[0];
    EXPECT_EQ(outer->tagRaw, 0x7F61u);
    EXPECT_EQ(outer->tagNum, 97u);
    EXPECT_EQ(outer->tagClass, 0x40u);
    EXPECT_EQ(outer->tagLen, 2);
    EXPECT_FALSE(outer->tagForcedLong);
    ASSERT_EQ(outer->ChildCount(), 1);
    EXPECT_EQ(outer->getChild(0)->tagRaw, 0x5F1Fu);
    EXPECT_EQ(outer->getChild(0)->tagNum, 31u);
    EXPECT_EQ(outer->getChild(0)->ValuePreview(100), "AABB");

    // Tag number 200 in two subsequent bytes.
    p.ParseASN1(hex("7F 81 48 00"));
    ASSERT_EQ(p.Nodes().Count(), 1);
    EXPECT_EQ(p.Nodes()[0]->tagNum, 200u);
    EXPECT_EQ(p.Nodes()[0]->tagLen, 3);
    EXPECT_EQ(p.Nodes()[0]->TagAsRawData(), hex("7F 81 48 00"));

    // A low number written in the long form is kept that way.
    p.ParseASN1(hex("9F 05 01 07"));
    ASSERT_EQ(p.Nodes().Count(), 1);
    EXPECT_EQ(p.Nodes()[0]->tagNum, 5u);
    EXPECT_TRUE(p.Nodes()[0]->tagForcedLong);
    EXPECT_EQ(p.Nodes()[0]->TagAsRawData(), hex("9F 05 01 07"));

    // The content of 5F02 is parsed like an OCTET STRING's.
    p.ParseASN1(hex("5F 02 03 02 01 07"));
    ASSERT_EQ(p.Nodes()[0]->ChildCount(), 1);
    EXPECT_EQ(p.Nodes()[0]->getChild(0)->AsLong(), 7);

    // Universal numbers of 31 and up count only inside a constructed element.
    p.ParseASN1(hex("1F 1F 00"));
    EXPECT_EQ(p.Nodes().Count(), 0);
    p.ParseASN1(hex("30 03 1F 1F 00"));
    ASSERT_EQ(p.Nodes()[0]->ChildCount(), 1);
    EXPECT_EQ(p.Nodes()[0]->getChild(0)->tagNum, 31u);
    p.ParseASN1(hex("04 03 1F 1F 00"));
    EXPECT_EQ(p.Nodes()[0]->ChildCount(), 0);
}

TEST(Asn1Tree, MalformedInputEndsTheListWithoutReadingOutOfRange)
{
    struct Case {
        const char* name;
        Bytes data;
        int topLevel;
    } cases[] = {
        {"empty", {}, 0},
        {"identifier only", hex("30"), 0},
        {"length cut short", hex("30 82 01"), 0},
        {"content cut short", hex("04 05 01 02"), 0},
        {"length near 2^31", hex("30 84 7F FF FF FF 00"), 0},
        {"length near 2^32", hex("30 84 FF FF FF FF 00"), 0},
        {"five significant length bytes", hex("04 85 01 00 00 00 00 AA"), 0},
        {"identifier cut short", hex("1F 81"), 0},
        {"five identifier bytes", hex("5F 81 81 81 01 00"), 0},
        {"child longer than parent", hex("30 02 04 05"), 1},
        {"good then bad", hex("05 00 30 05 01"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBrelmASN1Parser p;
        p.ParseASN1(c.data);
        EXPECT_EQ(p.Nodes().Count(), c.topLevel);
        checkPlacement(p.VirtRootTag(), c.data);
        EXPECT_EQ(TBrelmASN1Parser::parseToDump(c.data).empty(), c.topLevel != 1);
    }
}

TEST(Asn1Tree, NestingDepthIsBounded)
{
    // 10 000 nested SEQUENCEs (and the same through OCTET STRINGs) around a NULL.
    for (uint8_t tag : {uint8_t{0x30}, uint8_t{0x04}}) {
        // Built back to front, then turned around.
        Bytes data = {0x00, 0x05};
        for (int i = 0; i < 10000; ++i) {
            const auto len = asn1LengthBytes(static_cast<uint32_t>(data.size()));
            data.insert(data.end(), len.rbegin(), len.rend());
            data.push_back(tag);
        }
        std::reverse(data.begin(), data.end());
        TBrelmASN1Parser p;
        p.ParseASN1(data);
        ASSERT_EQ(p.Nodes().Count(), 1);
        EXPECT_EQ(maxLevel(p.VirtRootTag()), kAsn1MaxDepth - 1);
        checkPlacement(p.VirtRootTag(), data);
        // The deepest element kept its content as bytes.
        TBrelmASN1Tag* deepest = p.Nodes()[0];
        while (deepest->HasChildren()) deepest = deepest->getChild(0);
        EXPECT_EQ(deepest->Level, kAsn1MaxDepth - 1);
        EXPECT_FALSE(deepest->rawData.empty());
        EXPECT_FALSE(TBrelmASN1Parser::parseToDump(data).empty());
    }
}

TEST(Asn1Tree, OpenSslDerIsWalkedInPlaceAndWrittenBackByteIdentical)
{
    const auto& k = pki();
    const auto rsa = asn1test::makeRsaKey(2048);
    const auto ecCompressed = asn1test::makeEcKey("secp384r1", false, true);
    const struct {
        const char* name;
        Bytes der;
    } inputs[] = {
        {"CSCA certificate (explicit EC parameters)", asn1test::certDer(k.csca.get())},
        {"document signer certificate", asn1test::certDer(k.ds.get())},
        {"RSA key", asn1test::spkiDer(rsa.get())},
        {"EC key, explicit parameters", asn1test::spkiDer(k.cscaKey.get())},
        {"EC key, compressed point", asn1test::spkiDer(ecCompressed.get())},
        {"X.690 8.9 example", hex("30 0A 16 05 53 6D 69 74 68 01 01 FF")},
    };
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.name);
        TBrelmASN1Parser p;
        p.ParseASN1(in.der);
        ASSERT_EQ(p.Nodes().Count(), 1);
        EXPECT_EQ(p.Nodes()[0]->totalSize(), static_cast<int64_t>(in.der.size()));
        checkPlacement(p.VirtRootTag(), in.der);
        EXPECT_EQ(p.Nodes()[0]->TagAsRawData(), in.der);
        Bytes viaRoot;
        p.VirtRootTag().WriteTag(viaRoot, true);
        EXPECT_EQ(viaRoot, in.der);
    }
}

TEST(Asn1Tree, CertificateFieldsByPath)
{
    const auto& k = pki();
    const Bytes der = asn1test::certDer(k.ds.get());
    TBrelmASN1Parser p;
    p.ParseASN1(der);

    // tbsCertificate: [0] version, serial, signature, issuer, validity, subject, spki, [3] extensions
    TBrelmASN1Tag* tbs = p.getPathTag({0, 0});
    ASSERT_NE(tbs, nullptr);
    EXPECT_EQ(tbs->ChildCount(), 8);
    EXPECT_EQ(p.getPathTag({0, 0, 0})->tagClass, 0x80u);
    EXPECT_EQ(p.getPathTag({0, 0, 0, 0})->AsLong(), 2);  // v3
    EXPECT_EQ(p.getPathTag({0, 0, 1})->AsLong(), 0x2002);
    EXPECT_EQ(p.getPathTag({0, 0, 2, 0})->AsOID(), "1.2.840.10045.4.3.2");
    EXPECT_EQ(p.getPathTag({0, 0, 2, 0})->ValuePreview(100), "1.2.840.10045.4.3.2");
    EXPECT_EQ(p.getPathTag({0, 0, 1})->AsOID(), "");  // not an OBJECT IDENTIFIER

    // Validity: UTCTime before 2050, GeneralizedTime after.
    TBrelmASN1Tag* notBefore = p.getPathTag({0, 0, 4, 0});
    TBrelmASN1Tag* notAfter = p.getPathTag({0, 0, 4, 1});
    EXPECT_EQ(notBefore->tagNum, 23u);
    EXPECT_EQ(notAfter->tagNum, 24u);
    EXPECT_EQ(notBefore->ValuePreview(100), tmText(X509_get0_notBefore(k.ds.get()), false));
    EXPECT_EQ(notAfter->ValuePreview(100), "01-01-2060 12:00:00 GMT ");

    // Subject: SET { SEQUENCE { OID, string } } per name part.
    EXPECT_EQ(p.getPathTag({0, 0, 5, 0, 0, 0})->AsOID(), "2.5.4.6");
    EXPECT_EQ(p.getPathTag({0, 0, 5, 0, 0, 1})->tagNum, 19u);  // PrintableString
    EXPECT_EQ(p.getPathTag({0, 0, 5, 0, 0, 1})->ValuePreview(100), "NL");
    EXPECT_TRUE(p.getPathTag({0, 0, 5, 1})->isSet());
    EXPECT_EQ(p.getPathTag({0, 0, 5, 1, 0, 1})->tagNum, 12u);  // UTF8String
    EXPECT_EQ(p.getPathTag({0, 0, 5, 1, 0, 1})->ValuePreview(100), "Document Signer Zo\xC3\xAB");

    // The SubjectPublicKeyInfo written back is what OpenSSL encodes for the key.
    EXPECT_EQ(p.getPathTag({0, 0, 6})->TagAsRawData(), asn1test::spkiDer(k.dsKey.get()));

    // Extension values (OCTET STRING) and the ECDSA signature (BIT STRING)
    // hold DER, so they have children.
    TBrelmASN1Tag* basicConstraints = p.getPathTag({0, 0, 7, 0, 0});
    ASSERT_NE(basicConstraints, nullptr);
    EXPECT_EQ(basicConstraints->getChild(0)->AsOID(), "2.5.29.19");
    EXPECT_EQ(basicConstraints->getChild(1)->ValuePreview(1), "255");  // critical
    EXPECT_EQ(basicConstraints->getChild(2)->ChildCount(), 1);
    TBrelmASN1Tag* signature = p.getPathTag({0, 2});
    EXPECT_EQ(signature->tagNum, 3u);
    ASSERT_EQ(signature->ChildCount(), 1);
    EXPECT_EQ(signature->getChild(0)->ChildCount(), 2);  // r and s

    // Walking off the tree gives nothing; an empty path gives the start.
    EXPECT_EQ(p.getPathTag({0, 9}), nullptr);
    EXPECT_EQ(p.getPathTag({0, -1}), nullptr);
    EXPECT_EQ(p.getPathTag({1}), nullptr);
    EXPECT_EQ(p.getPathTag({}), &p.VirtRootTag());
    EXPECT_EQ(tbs->fromPath({}), tbs);
    EXPECT_EQ(tbs->fromPath({1}), p.getPathTag({0, 0, 1}));
    EXPECT_EQ(tbs->getChild(8), nullptr);
}

TEST(Asn1Tree, ValuePreviewsByType)
{
    struct Case {
        const char* der;
        size_t maxLen;
        const char* preview;
    } cases[] = {
        {"01 01 FF", 10, "255"},
        {"02 01 80", 10, "128"},  // shown unsigned
        {"02 04 FF FF FF FF", 10, "4294967295"},
        {"02 05 01 00 00 00 00", 10, "4294967296"},
        {"02 08 01 02 03 04 05 06 07 08", 100, "0102030405060708"},
        {"02 08 01 02 03 04 05 06 07 08", 3, "010203"},
        {"03 03 04 AB C0", 100, "ABC0"},
        {"03 03 04 AB C0", 1, "AB"},
        {"03 01 00", 10, ""},
        {"04 00", 10, "<empty>"},
        {"04 02 AB CD", 10, "ABCD"},
        {"05 00", 10, "<empty>"},
        {"06 03 55 04 03", 10, "2.5.4.3"},
        {"0C 03 C3 A9 65", 10,
         "\xC3\xA9"
         "e"},
        {"13 02 4E 4C", 10, "NL"},
        {"16 02 41 42", 10, "AB"},
        {"1A 02 41 42", 10, "AB"},
        {"17 0D 32 33 31 31 31 35 31 31 31 37 31 35 5A", 10, "15-11-23 11:17:15 GMT "},
        {"0A 01 02", 10, "02"},  // ENUMERATED: hex
        {"30 00", 10, "<children>"},
        {"80 02 AB CD", 1, "ABCD"},  // other classes: all bytes
        {"A0 03 02 01 05", 10, "<children>"},
    };
    for (const auto& c : cases) {
        TBrelmASN1Parser p;
        p.ParseASN1(hex(c.der));
        ASSERT_EQ(p.Nodes().Count(), 1) << c.der;
        EXPECT_EQ(p.Nodes()[0]->ValuePreview(c.maxLen), c.preview) << c.der;
    }
}

TEST(Asn1Tree, BerInputIsWrittenBackWithConsistentLengths)
{
    // Non-minimal lengths, a padded high tag number, a constructed leaf deep
    // inside and a constructed BIT STRING: the written lengths always match
    // the written content.
    const struct {
        const char* ber;
        const char* der;
    } cases[] = {
        {"30 81 04 04 81 01 AA", "30 03 04 01 AA"},
        {"30 06 31 84 00 00 00 00", "30 02 31 00"},
        {"30 85 00 00 00 00 02 05 00", "30 02 05 00"},
        {"30 07 5F 80 05 82 00 01 AA", "30 04 5F 05 01 AA"},
        {"30 09 30 07 31 82 00 03 02 05 01", "30 04 30 02 31 00"},
        {"23 05 00 03 02 00 AA",
         "23 05 00 03 02 00 AA"},  // constructed BIT STRING keeps its unused-bits byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ber);
        TBrelmASN1Parser p;
        p.ParseASN1(hex(c.ber));
        ASSERT_EQ(p.Nodes().Count(), 1);
        const Bytes written = p.Nodes()[0]->TagAsRawData();
        EXPECT_EQ(written, hex(c.der));
        TBrelmASN1Parser again;
        again.ParseASN1(written);
        ASSERT_EQ(again.Nodes().Count(), 1);
        EXPECT_EQ(again.Nodes()[0]->totalSize(), static_cast<int64_t>(written.size()));
    }
}

TEST(Asn1Tree, WriteWithoutChildrenAndOwnedLists)
{
    TBrelmASN1Parser p;
    p.ParseASN1(hex("30 05 30 03 02 01 05"));
    Bytes shallow;
    p.Nodes()[0]->WriteTag(shallow, false);
    EXPECT_EQ(shallow, hex("30 00"));

    // A list sets the parent and index of what it takes.
    TBrelmASN1Tag owner;
    auto child = std::make_unique<TBrelmASN1Tag>();
    TBrelmASN1Tag* raw = child.get();
    EXPECT_EQ(owner.Nodes().Add(std::move(child)), 0);
    EXPECT_EQ(raw->Parent, &owner);
    EXPECT_EQ(owner.getChild(0), raw);
    // A new element: no children, empty content, level -1.
    EXPECT_TRUE(owner.isVirtual());
    EXPECT_TRUE(raw->rawData.empty());
    EXPECT_EQ(raw->dataLen, 0);
}
