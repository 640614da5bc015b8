/*
 * Checks how Elexon XML responses turn into records and rows, and which error comes back when they
 * cannot. Most tests build a small response with Response and Item and pass it to
 * ReadElexonRecords, which gives one record per item or an error that names the element at fault.
 * ReadBmrsXml is then tested for sorting such records into rows by layout, and ExtractRecords for
 * emptying a document already read. The last test reads fixtures below TARNWICK_SOURCE_DIR, so the
 * build has to define that path.
 */
#include "transformation/unmarshal.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/record_json.hpp"
#include "tests/support/row_text.hpp"
#include "transformation/xml_document.hpp"

namespace tarnwick {
namespace {

// Both arguments go in without escaping, so list can be markup. The httpCode stays 200 whatever
// the error type says.
std::string Response(std::string_view error_type, std::string_view list) {
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><responseMetadata>"
        "<httpCode>200</httpCode><errorType>{}</errorType></responseMetadata>"
        "<responseBody><responseList>{}</responseList></responseBody></response>",
        error_type, list);
}

// The self-closed activeFlag shows what becomes of an element without content: the record holds it
// as an empty text.
std::string Item(std::string_view period) {
    return fmt::format(
        "<item><recordType>FREQ</recordType><settlementPeriod>{}</settlementPeriod>"
        "<activeFlag/></item>",
        period);
}

TEST(ReadElexonRecords, GivesOneRecordPerItemInDocumentOrder) {
    const std::string three_items = Item("7") + Item("8") + Item("9");
    // The error type here is "Invalid date", yet the items are read: an error type other than no
    // content does not fail a response that has items.
    Result<std::vector<Record>> parsed =
        ReadElexonRecords(RawResponse{"FREQ", Response("Invalid date", three_items)});
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    ASSERT_EQ(parsed->size(), 3u);
    EXPECT_EQ(
        RecordAsJson((*parsed)[0]),
        nlohmann::json::parse(R"({"recordType":"FREQ","settlementPeriod":"7","activeFlag":""})"));
    EXPECT_EQ((*parsed)[1].at("settlementPeriod").Text(), "8");
    EXPECT_EQ((*parsed)[2].at("settlementPeriod").Text(), "9");
}

// Repeated elements are held as a list, so a lone item is tried separately to show that it too
// gives a vector, of size one.
TEST(ReadElexonRecords, ASingleItemIsABodyOfOne) {
    Result<std::vector<Record>> parsed =
        ReadElexonRecords(RawResponse{"FREQ", Response("Ok", Item("7"))});
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ((*parsed)[0].at("settlementPeriod").Text(), "7");
}

// Only errorType may be left out; a response without responseMetadata is an error, as the shape
// cases show.
TEST(ReadElexonRecords, AResponseWithoutErrorTypeIsRead) {
    Result<std::vector<Record>> parsed = ReadElexonRecords(
        RawResponse{"FREQ",
                    "<response><responseMetadata><httpCode>200</httpCode></responseMetadata>"
                    "<responseBody><responseList>" +
                        Item("1") + "</responseList></responseBody></response>"});
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    EXPECT_EQ(parsed->size(), 1u);
}

TEST(ReadElexonRecords, NoContentInAnyCaseIsItsOwnKindOfError) {
    for (std::string_view error_type : {"No Content", "NO CONTENT", "no content", "nO cOnTeNt"}) {
        SCOPED_TRACE(error_type);
        // The body is not looked at once the metadata says there is no content.
        Result<std::vector<Record>> parsed = ReadElexonRecords(RawResponse{
            "BOD", fmt::format("<response><responseMetadata><errorType>\n  {}\n</errorType>"
                               "</responseMetadata></response>",
                               error_type)});
        ASSERT_FALSE(parsed.ok());
        // The line ends and spaces around the error type are trimmed, but its case is kept: "nO
        // cOnTeNt" comes back as written, although it is matched without regard to case.
        EXPECT_EQ(parsed.error().text(), error_type);
        // The kind, not the text, lets a caller tell an answer without data from a malformed one,
        // which has kind plain.
        EXPECT_EQ(parsed.error().kind(), ErrorKind::no_content);
    }
}

// A response that does not have the expected shape, and the error that names the element.
struct ShapeCase {
    const char* fault;
    std::string xml;
    std::string_view error;
};

TEST(ReadElexonRecords, ShapeErrorsNameTheElement) {
    const std::string metadata = "<responseMetadata><errorType>Ok</errorType></responseMetadata>";
    const std::string body =
        "<responseBody><responseList>" + Item("1") + "</responseList></responseBody>";
    // An errorType with an attribute is not held as text, so its "No Content" goes unnoticed and
    // reading moves on to the missing body. Two lists are refused, not joined. The error gives an
    // item's number, counted from 1, when there are several: the empty one between items 1 and 3
    // is number 2, while a lone item is named without a number.
    const ShapeCase cases[] = {
        {"wrong root", "<responses>" + metadata + body + "</responses>",
         R"(expected element "response" at the root, found "responses")"},
        {"root holds only text", "<response>x</response>",
         R"(expected element "response" to hold child elements, found text)"},
        {"no metadata", "<response>" + body + "</response>",
         R"(expected element "responseMetadata" in "response", found none)"},
        {"metadata is text",
         "<response><responseMetadata>Ok</responseMetadata>" + body + "</response>",
         R"(expected element "responseMetadata" to hold child elements, found text)"},
        {"errorType with an attribute is not text",
         "<response><responseMetadata><errorType lang=\"en\">No Content</errorType>"
         "</responseMetadata></response>",
         R"(expected element "responseBody" in "response", found none)"},
        {"other errorType without a body (a 400 response)", "<response>" + metadata + "</response>",
         R"(expected element "responseBody" in "response", found none)"},
        {"empty body", "<response>" + metadata + "<responseBody/></response>",
         R"(expected element "responseBody" to hold child elements, found an empty element)"},
        {"no list", "<response>" + metadata + "<responseBody><x>1</x></responseBody></response>",
         R"(expected element "responseList" in "responseBody", found none)"},
        {"two lists",
         "<response>" + metadata + "<responseBody><responseList>" + Item("1") +
             "</responseList><responseList>" + Item("2") +
             "</responseList></responseBody></response>",
         R"(expected element "responseList" to hold child elements, found a repeated element)"},
        {"empty list", Response("Ok", ""),
         R"(expected element "responseList" to hold child elements, found an empty element)"},
        {"no item", Response("Ok", "<row><a>1</a></row>"),
         R"(expected element "item" in "responseList", found none)"},
        {"item is text", Response("Ok", "<item>1</item>"),
         R"(expected element "item" to hold child elements, found text)"},
        {"an empty item among others", Response("Ok", Item("1") + "<item/>" + Item("3")),
         R"(expected element "item" number 2 to hold child elements, found an empty element)"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.fault);
        Result<std::vector<Record>> parsed = ReadElexonRecords(RawResponse{"FREQ", c.xml});
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().text(), c.error);
        EXPECT_EQ(parsed.error().kind(), ErrorKind::plain);
    }
}

TEST(ReadElexonRecords, PassesTheReadersErrorsOnUnchanged) {
    Result<std::vector<Record>> empty = ReadElexonRecords(RawResponse{"FREQ", ""});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().text(), "EOF");

    Result<std::vector<Record>> broken =
        ReadElexonRecords(RawResponse{"FREQ", "<response>\n</respons>"});
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().text(), "XML syntax error on line 2: mismatched tag");
}

TEST(ReadBmrsXml, MakesTheRowsOfEachRecordTypesLayout) {
    // Five items: two FREQ, one BOD with a period that is no number, one of an unknown type and
    // one without a type. The second FREQ item spells its key SPOTTIME, and its value must still
    // land in spotTime.
    const std::string items =
        "<item><recordType>FREQ</recordType><spotTime>10:00:00</spotTime>"
        "<frequency>49.9</frequency></item>"
        "<item><recordType>BOD</recordType><settlementPeriod>x</settlementPeriod></item>"
        "<item><recordType>FOO</recordType></item>"
        "<item><spotTime>10:00:30</spotTime></item>"
        "<item><recordType>FREQ</recordType><SPOTTIME>10:00:15</SPOTTIME>"
        "<frequency>50.125</frequency></item>";
    Result<ParsedResponse> parsed = ReadBmrsXml(RawResponse{"FREQ", Response("Ok", items)});
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    EXPECT_EQ(parsed->service, "FREQ");
    // Counts all the items of the response, including the three that give no row.
    EXPECT_EQ(parsed->item_count, 5u);
    // The item without a recordType is not listed here; it gives neither a row nor an unknown
    // type.
    EXPECT_EQ(parsed->unknown_types, std::vector<std::string>{"FOO"});
    // Two layouts, not two rows. BOD comes before FREQ although a FREQ item was sent first, so the
    // order of the groups is not that of the items.
    ASSERT_EQ(parsed->rows.size(), 2u);

    // A value that does not suit its member rejects its layout's records, not the response.
    const LayoutRows& bod = parsed->rows[0];
    EXPECT_EQ(bod.layout->name, "BOD");
    ASSERT_TRUE(bod.rejected);
    // Calling rfind from position 0 tests for a prefix, which leaves the wording of the conversion
    // error open. The record number counts within the layout: the BOD item is second in the
    // response but record 1 of its type.
    EXPECT_EQ(bod.rejected->text().rfind(
                  R"(error decoding BOD records: record 1, key "settlementPeriod" )", 0),
              0u)
        << bod.rejected->text();
    EXPECT_TRUE(bod.rows.empty());

    const LayoutRows& freq = parsed->rows[1];
    EXPECT_EQ(freq.layout->name, "FREQ");
    EXPECT_FALSE(freq.rejected);
    ASSERT_EQ(freq.rows.size(), 2u);
    // Turning the packed row back into a record gives texts again, so this also checks that 49.9
    // survives the way through a row unchanged.
    EXPECT_EQ(
        RecordAsJson(RowAsRecord(*freq.layout, freq.rows.Get(0))),
        nlohmann::json::parse(R"({"recordType":"FREQ","spotTime":"10:00:00","frequency":"49.9"})"));
    EXPECT_EQ(RecordAsJson(RowAsRecord(*freq.layout, freq.rows.Get(1))),
              nlohmann::json::parse(
                  R"({"recordType":"FREQ","spotTime":"10:00:15","frequency":"50.125"})"));
}

// The records are moved out of the document, not copied. The list stays in place with its items
// left as empty maps, so a caller can't read the items from the document afterwards.
TEST(ExtractRecordsFromRawMessage, MovesTheItemMapsOut) {
    Result<Record> document = ReadXmlDocument(Response("Ok", Item("1") + Item("2")));
    ASSERT_TRUE(document.ok());
    Result<std::vector<Record>> records = ExtractRecords(*document);
    ASSERT_TRUE(records.ok()) << records.error().text();
    ASSERT_EQ(records->size(), 2u);
    // A reference into the document itself, not a copy, so the loop sees what ExtractRecords left
    // behind.
    const RecordList& left = document->at("response")
                                 .AsRecord()
                                 .at("responseBody")
                                 .AsRecord()
                                 .at("responseList")
                                 .AsRecord()
                                 .at("item")
                                 .AsList();
    for (const RecordValue& item : left) {
        EXPECT_TRUE(item.AsRecord().empty());
    }
}

// Uses EXPECT_TRUE because the fatal ASSERT macros of GoogleTest work only in functions that
// return void. A missing file is therefore reported here, and the caller goes on with an empty
// text.
std::string ReadFixture(std::string_view name) {
    std::ifstream file(std::string(TARNWICK_SOURCE_DIR) + "/testdata/unmarshal/" +
                       std::string(name));
    EXPECT_TRUE(file.good()) << name;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ReadElexonRecords, ReadsRealResponses) {
    // An empty first_record means that only the number of records is checked. The service is given
    // as "X" throughout, since reading records does not need it to match the file.
    const struct {
        std::string_view file;
        std::size_t records;
        std::string_view first_record;
    } cases[] = {
        // Values carry a line end and tabs before their end tags.
        {"FREQ-1.xml", 9,
         R"({"recordType":"FREQ","reportSnapshotTime":"2015-12-01","spotTime":"00:00:00",
             "frequency":"49.976","activeFlag":"Y"})"},
        // End tags written as "<tag >".
        {"DERSYSDATA-1.xml", 13, ""},
        // A second list beside responseList is not read.
        {"FUELINST-4.xml", 26, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Result<std::vector<Record>> parsed =
            ReadElexonRecords(RawResponse{"X", ReadFixture(c.file)});
        ASSERT_TRUE(parsed.ok()) << parsed.error().text();
        EXPECT_EQ(parsed->size(), c.records);
        if (!c.first_record.empty()) {
            EXPECT_EQ(RecordAsJson(parsed->front()), nlohmann::json::parse(c.first_record));
        }
    }

    // Checks single values after end tags with a space in them. The recordType is SSB although the
    // file is named DERSYSDATA, so the type has to be taken from the item and not from the name of
    // the service.
    Result<std::vector<Record>> ssb =
        ReadElexonRecords(RawResponse{"X", ReadFixture("DERSYSDATA-1.xml")});
    ASSERT_TRUE(ssb.ok());
    EXPECT_EQ((*ssb)[0].at("recordType").Text(), "SSB");
    EXPECT_EQ((*ssb)[0].at("priceDerivationCode").Text(), "N");
    EXPECT_EQ((*ssb)[0].at("indicativeNetImbalanceVolume").Text(), "-466.9874");

    Result<std::vector<Record>> fuel =
        ReadElexonRecords(RawResponse{"X", ReadFixture("FUELINST-4.xml")});
    ASSERT_TRUE(fuel.ok());
    // The count of 26 is checked above, so the loop does not pass by having nothing to look at. A
    // biddingZone in any record would mean that the list beside responseList had been read as
    // well.
    for (const Record& record : *fuel) {
        EXPECT_EQ(record.at("recordType").Text(), "FUELINST");
        EXPECT_EQ(record.count("biddingZone"), 0u);
    }

    // A response without a body gives the same error as the made-up one in the shape cases: the
    // missing responseBody is named, and the error type of the response is not passed on.
    Result<std::vector<Record>> bad_request =
        ReadElexonRecords(RawResponse{"X", ReadFixture("FREQ-3.xml")});
    ASSERT_FALSE(bad_request.ok());
    EXPECT_EQ(bad_request.error().text(),
              R"(expected element "responseBody" in "response", found none)");
}

}  // namespace
}  // namespace tarnwick
