// The bytes of both output files, recorded as digests from the engine before it was tuned for speed:
// any change to parsing, gap filling, references, formatting or encodings shows here.
#include "SampleGenerator.h"
#include "Sha256.h"
#include "TestFiles.h"
#include "conversion/ConversionRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every unusual line kind of the generator, plus an empty line at the end (a doubled break).
std::string plainSample() {
    samplegen::SampleOptions options;
    options.days = 3000;
    options.seed = 11;
    options.oddLines = true;
    return samplegen::generateSample(options) + "\n";
}

// Cycles the line breaks through CR LF, LF and CR.
std::string withMixedBreaks(const std::string& text) {
    std::string out;
    int line = 0;
    for (char c : text) {
        if (c != '\n') {
            out.push_back(c);
            continue;
        }
        static constexpr const char* kBreaks[] = {"\r\n", "\n", "\r"};
        out += kBreaks[line++ % 3];
    }
    return out;
}

std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// The sample is ASCII, so each byte is one UTF-16 unit.
std::string asUtf16(const std::string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) {
        if (bigEndian) out.push_back('\0');
        out.push_back(c);
        if (!bigEndian) out.push_back('\0');
    }
    return out;
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(testsupport::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(testsupport::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first block, so a second one is added.
    EXPECT_EQ(testsupport::sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(ConversionOutput, MatchesRecordedDigests) {
    struct Case {
        const char* name;
        std::string input;
        const char* inputDigest; // tells a changed generator from a changed engine
        const char* cloudCoverDigest;
        const char* combinedDigest;
    };
    const std::string plain = plainSample();
    const Case cases[] = {
        {"8-bit, LF", plain, "b5cea3affe73beea0f5c740ec28a2dbbf4a6329ab6c7d2e0bef8699e888b71bf",
         "1b9d54dc3fe42e506a819c90388c540bbd854ef0fb397b57a032a0917707fd5f",
         "e80da1b451455bc6d6c4bdd0027c2fe5f69820a48fd0d68c3cb1e850bfdceadf"},
        {"8-bit, CR LF, LF and CR", withMixedBreaks(plain),
         "8d942784148ac7bc3403260ad4813ba18991dec5a69b1c0627385df85e2e4252",
         "1b9d54dc3fe42e506a819c90388c540bbd854ef0fb397b57a032a0917707fd5f",
         "e80da1b451455bc6d6c4bdd0027c2fe5f69820a48fd0d68c3cb1e850bfdceadf"},
        {"UTF-8 mark, CR LF", "\xEF\xBB\xBF" + withCrLf(plain),
         "3989ca7e9e09f8d98ff17ef30453566e04acd23be2cc74d6b16f1864d16feff4",
         "8925c04adc4bcb12d3594a1e996f95d35c31a43e7247c5f06e4f59ff3e67a9f9",
         "e80da1b451455bc6d6c4bdd0027c2fe5f69820a48fd0d68c3cb1e850bfdceadf"},
        {"UTF-16 LE mark", asUtf16(plain, false),
         "c9fc0a0439d3b12083ed37fae07da29b219fa5ed2bd6cd6d7eed6833e0a4f72a",
         "65545268a45dfdcc0a7a275733333f401c7f366c8ecb0320bb437219d5f2411d",
         "e80da1b451455bc6d6c4bdd0027c2fe5f69820a48fd0d68c3cb1e850bfdceadf"},
        {"UTF-16 BE mark", asUtf16(plain, true),
         "e060b981c48831d0b3b99d1a1644c14b29aa71b997c76344a4db2028430b2aba",
         "6e63fd81b6ae22522a229cf44cc4229fa7ab216684d48122a00dfaaea7e7f73a",
         "e80da1b451455bc6d6c4bdd0027c2fe5f69820a48fd0d68c3cb1e850bfdceadf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(testsupport::sha256Hex(c.input), c.inputDigest) << "the generated input changed";
        const testsupport::TempDir dir;
        testsupport::writeFile(dir.file("input.csv"), c.input);
        ASSERT_TRUE(conversion::RunConversion(dir.file("input.csv"), dir.dir(), "cloudcover.csv"));
        EXPECT_EQ(testsupport::sha256Hex(testsupport::readFile(dir.file("cloudcover.csv"))),
                  c.cloudCoverDigest);
        EXPECT_EQ(testsupport::sha256Hex(testsupport::readFile(dir.file("Allcloudcover.csv"))),
                  c.combinedDigest);
    }
}

} // namespace
