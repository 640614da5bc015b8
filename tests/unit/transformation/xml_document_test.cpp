/*
 * Checks ReadXmlDocument with two tables of small documents and with generated deep and wide ones.
 * Accepted documents are compared as JSON through RecordAsJson, which shows the record form: "-"
 * before attribute names, and "#text" for text that stands beside attributes or child elements.
 * Refused ones are compared by their full error text. Nested builds the input for both sides of
 * the depth limit.
 */
#include "transformation/xml_document.hpp"

#include <gtest/gtest.h>

#include "tests/support/record_json.hpp"

namespace tarnwick {
namespace {

// A small document and the record it gives, written as JSON.
struct ReadCase {
    const char* rule;
    std::string_view xml;
    std::string_view json;
};

// A repeated name gives a list even where another element stands between, as with the three a
// elements around b. Trimming acts on the joined text of an element and not on its pieces, so 1, a
// CDATA section of " 2 " and 3 give "1 2 3". In the UTF-8 case the literals are split before the
// 5, since a hex escape would take that digit in.
const ReadCase kReadCases[] = {
    {"text of an element", "<response><a>1</a></response>", R"({"response":{"a":"1"}})"},
    {"a root with text only", "<response>x</response>", R"({"response":"x"})"},
    {"nested elements", "<r><a><b><c>7</c></b></a></r>", R"({"r":{"a":{"b":{"c":"7"}}}})"},
    {"a repeated name is a list in document order", "<r><a>1</a><b/><a>2</a><a>3</a></r>",
     R"({"r":{"a":["1","2","3"],"b":""}})"},
    {"list members of different kinds", R"(<r><a>x</a><a k="v"/><a><b>1</b></a></r>)",
     R"({"r":{"a":["x",{"-k":"v"},{"b":"1"}]}})"},
    {"attribute and text", R"(<r><p x="1">t</p></r>)", R"({"r":{"p":{"-x":"1","#text":"t"}}})"},
    {"attribute values are not trimmed", R"(<r x=" 1 "/>)", R"({"r":{"-x":" 1 "}})"},
    {"own text beside children", "<r> hello <a>1</a></r>", R"({"r":{"#text":"hello","a":"1"}})"},
    {"blank text beside children is dropped", "<r>\n  <a>1</a>\n</r>", R"({"r":{"a":"1"}})"},
    {"empty, self-closing and blank elements", "<r><a></a><b/><c>  \n\t\r </c><d /></r>",
     R"({"r":{"a":"","b":"","c":"","d":""}})"},
    {"text is trimmed, inner blanks stay", "<r>\n\t  two  words \r\n</r>", R"({"r":"two  words"})"},
    {"a blank before the closing bracket", "<r><tag >v</tag ></r>", R"({"r":{"tag":"v"}})"},
    {"line ends become line feeds", "<r><a>x\r\ny\rz</a></r>", R"({"r":{"a":"x\ny\nz"}})"},
    {"letter case stays", "<R><A>1</A><a>2</a></R>", R"({"R":{"A":"1","a":"2"}})"},
    {"namespace prefixes are dropped",
     R"(<s:r xmlns:s="urn:x"><s:a s:k="1">v</s:a><b xmlns="urn:y">2</b></s:r>)",
     R"({"r":{"-s":"urn:x","a":{"-k":"1","#text":"v"},"b":{"-xmlns":"urn:y","#text":"2"}}})"},
    {"an undeclared prefix is dropped too", "<p:r><p:a>1</p:a></p:r>", R"({"r":{"a":"1"}})"},
    {"references are decoded", "<r><a>&lt;b&gt; &amp; &quot;&apos; &#65;&#x42;</a></r>",
     R"({"r":{"a":"<b> & \"' AB"}})"},
    {"CDATA is text", "<r><a><![CDATA[<x> & y]]></a><b>1<![CDATA[ 2 ]]>3</b></r>",
     R"({"r":{"a":"<x> & y","b":"1 2 3"}})"},
    {"comments and processing instructions are skipped",
     "<?xml version=\"1.0\"?><!-- c --><r><!-- c --><a>1<!-- mid -->2</a><?pi x?></r>",
     R"({"r":{"a":"12"}})"},
    {"a declaration naming UTF-8 in any case",
     R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?><r/>)", R"({"r":""})"},
    {"a document type is skipped", "<!DOCTYPE r>\n<r>1</r>", R"({"r":"1"})"},
    {"UTF-8 text",
     "<r>\xC2\xA3"
     "5 \xE2\x80\x93 ok</r>",
     "{\"r\":\"\xC2\xA3"
     "5 \xE2\x80\x93 ok\"}"},
    {"content after the root is not read", "<r><a>1</a></r>\n<r>2</r>garbage <<<&bad;",
     R"({"r":{"a":"1"}})"},
};

TEST(XmlDocument, ReadsElementsIntoRecords) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.rule);
        Result<Record> read = ReadXmlDocument(c.xml);
        // A refused document ends the whole test here, as *read needs a value; a mere mismatch
        // below lets the later cases run.
        ASSERT_TRUE(read.ok()) << read.error().text();
        EXPECT_EQ(RecordAsJson(*read), nlohmann::json::parse(c.json));
    }
}

// A document that must be refused, and the exact error.
struct FailCase {
    const char* fault;
    std::string_view xml;
    std::string_view error;
};

const FailCase kFailCases[] = {
    {"empty", "", "EOF"},
    {"blanks only", " \n\t ", "EOF"},
    {"declaration and comment only", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", "EOF"},
    {"mismatched tag", "<r>\n<a>\n</b>\n</r>", "XML syntax error on line 3: mismatched tag"},
    {"cut short", "<r>\n<a>1</a>", "XML syntax error on line 2: unexpected EOF"},
    {"another encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\xA3</r>",
     R"(XML syntax error on line 1: encoding "ISO-8859-1" declared, but only UTF-8 is read)"},
    {"UTF-16 declared", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>",
     R"(XML syntax error on line 1: encoding "UTF-16" declared, but only UTF-8 is read)"},
    {"bytes that are not UTF-8", "<r>\xA3</r>",
     "XML syntax error on line 1: not well-formed (invalid token)"},
    {"an undefined entity", "<r>&nbsp;</r>", "XML syntax error on line 1: undefined entity"},
    {"text before the root", "x<r/>",
     "XML syntax error on line 1: not well-formed (invalid token)"},
    {"an internal entity declaration",
     "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n<r>&b;</r>",
     R"(XML syntax error on line 1: entity declaration "a" is not read)"},
    {"an external entity declaration",
     "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
     R"(XML syntax error on line 1: entity declaration "x" is not read)"},
    {"an entity left to an external document type",
     "<!DOCTYPE r SYSTEM \"file:///etc/passwd\">\n<r>&x;</r>",
     R"(XML syntax error on line 2: undefined entity "x")"},
};

TEST(XmlDocument, RefusesDocumentsItCannotRead) {
    for (const FailCase& c : kFailCases) {
        SCOPED_TRACE(c.fault);
        Result<Record> read = ReadXmlDocument(c.xml);
        // The streamed record is evaluated only when the assertion fails, which is when read does
        // hold a value.
        ASSERT_FALSE(read.ok()) << RecordAsJson(read.value()).dump();
        EXPECT_EQ(read.error().text(), c.error);
    }
}

std::string Nested(int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) {
        xml += "<e>";
    }
    xml += "x";
    for (int i = 0; i < depth; ++i) {
        xml += "</e>";
    }
    return xml;
}

TEST(XmlDocument, KeepsDeepAndWideDocuments) {
    Result<Record> read = ReadXmlDocument(Nested(10000));
    ASSERT_TRUE(read.ok()) << read.error().text();
    // Points into the record held by read, so it must not be used once read is assigned again
    // below.
    const RecordValue* value = &read->at("e");
    // Starts at 1 because at("e") has already entered the outermost element; each further record
    // is one more level.
    int depth = 1;
    while (value->IsRecord()) {
        value = &value->AsRecord().at("e");
        ++depth;
    }
    EXPECT_EQ(depth, 10000);
    EXPECT_EQ(value->Text(), "x");

    // All 5000 equal names under one parent must come back as a single list in document order.
    std::string wide = "<r>";
    for (int i = 0; i < 5000; ++i) {
        wide += "<a>" + std::to_string(i) + "</a>";
    }
    wide += "</r>";
    read = ReadXmlDocument(wide);
    ASSERT_TRUE(read.ok()) << read.error().text();
    const RecordList& list = read->at("r").AsRecord().at("a").AsList();
    ASSERT_EQ(list.size(), 5000u);
    EXPECT_EQ(list.front().Text(), "0");
    EXPECT_EQ(list.back().Text(), "4999");
}

// One level more than the test above accepts, so that the two together fix the limit at exactly
// 10000.
TEST(XmlDocument, RefusesNestingBeyondTenThousandLevels) {
    Result<Record> read = ReadXmlDocument(Nested(10001));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().text(), "XML syntax error on line 1: exceeded max depth");
}

}  // namespace
}  // namespace tarnwick
