// Every native dataset declaration checked against the API's own document: an extract of its
// paths and item schemas in testdata/models/openapi-native-items.json.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/bmrs_services.hpp"
#include "model/native_dataset.hpp"

namespace tarnwick {
namespace {

using Json = nlohmann::ordered_json;

// Fields real answers carry that the document's item schema does not list.
const std::map<std::string_view, std::set<std::string_view>> kUnlistedFields = {
    {"B1610", {"settlementRunType"}},
    {"BMUNITS",
     {"bmUnitName", "leadPartyId", "demandCapacity", "generationCapacity",
      "productionOrConsumptionFlag", "transmissionLossFactor",
      "workingDayCreditAssessmentImportCapability", "nonWorkingDayCreditAssessmentImportCapability",
      "workingDayCreditAssessmentExportCapability", "nonWorkingDayCreditAssessmentExportCapability",
      "creditQualifyingStatus", "demandInProductionFlag", "gspGroupId", "gspGroupName",
      "interconnectorId"}},
};

// Integer fields stored as smallint: settlement periods.
const std::set<std::string_view> kPeriodFields = {
    "settlementPeriod", "settlementPeriodFrom", "settlementPeriodTo",
    "enteredDefaultSettlementPeriod", "clearedDefaultSettlementPeriod"};

// A leaf of an item schema, nested objects flattened ("pairVolumes.negative1").
struct SchemaField {
    std::string name;
    std::string type;
    std::string format;
    // True when the property, the schema it resolves to or an object around it is nullable.
    bool nullable = false;
};

// A query parameter: its name and the format of its value in the document.
struct QueryParameter {
    std::string_view name;
    std::string_view format;
};

// Faults looks these names up among the operation's parameters, so their order here does not
// matter. The format matters: time_window and dates both send "from" and "to" and differ only in
// date-time against date.
std::vector<QueryParameter> QueryParameters(InsightsQuery query) {
    switch (query) {
        case InsightsQuery::settlement_periods:
            return {{"from", "date-time"},
                    {"to", "date-time"},
                    {"settlementPeriodFrom", "int32"},
                    {"settlementPeriodTo", "int32"}};
        case InsightsQuery::measurement_window:
            return {{"measurementDateTimeFrom", "date-time"},
                    {"measurementDateTimeTo", "date-time"}};
        case InsightsQuery::settlement_dates:
            return {{"settlementDateFrom", "date"}, {"settlementDateTo", "date"}};
        case InsightsQuery::publish_window:
            return {{"publishDateTimeFrom", "date-time"}, {"publishDateTimeTo", "date-time"}};
        case InsightsQuery::time_window:
            return {{"from", "date-time"}, {"to", "date-time"}};
        case InsightsQuery::dates:
            return {{"from", "date"}, {"to", "date"}};
        case InsightsQuery::settlement_dates_and_periods:
            return {{"settlementDateFrom", "date"},
                    {"settlementPeriodFrom", "int32"},
                    {"settlementDateTo", "date"},
                    {"settlementPeriodTo", "int32"}};
        case InsightsQuery::path_only:
            return {};
    }
    return {};
}

// "settlementDate" -> "settlement_date", "affectedUnitEIC" -> "affected_unit_eic",
// "pairVolumes.negative1" -> "pair_volumes_negative1".
std::string ColumnName(std::string_view field) {
    std::string column;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(field[i]);
        if (c == '.') {
            column += '_';
            continue;
        }
        const unsigned char before = i > 0 ? static_cast<unsigned char>(field[i - 1]) : '.';
        if (std::isupper(c) && (std::islower(before) || std::isdigit(before))) {
            column += '_';
        }
        column += static_cast<char>(std::tolower(c));
    }
    return column;
}

// Serves the fault texts only. TheCheckFindsWhatDisagrees compares those texts word for word, so a
// changed name here must be changed there too.
std::string_view TypeName(NativeType type) {
    switch (type) {
        case NativeType::text:
            return "text";
        case NativeType::date:
            return "date";
        case NativeType::timestamptz:
            return "timestamptz";
        case NativeType::smallint:
            return "smallint";
        case NativeType::integer:
            return "integer";
        case NativeType::bigint:
            return "bigint";
        case NativeType::float8:
            return "float8";
        case NativeType::boolean:
            return "boolean";
        case NativeType::jsonb:
            return "jsonb";
    }
    return "?";
}

// The column type the schema's type and format call for.
std::optional<NativeType> TypeFor(const SchemaField& field) {
    // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name is the leaf. In
    // "pairVolumes.negative1" the dot is at 11 and the leaf starts at 12.
    const std::string_view leaf = std::string_view(field.name).substr(field.name.rfind('.') + 1);
    if (field.type == "string") {
        if (field.format == "date-time")
            return NativeType::timestamptz;
        if (field.format == "date")
            return NativeType::date;
        // A string of another format, or of none, is plain text.
        return NativeType::text;
    }
    if (field.type == "integer") {
        if (field.format == "int64")
            return NativeType::bigint;
        // The schema does not tell a settlement period from other integers, so the leaf name
        // decides. An int64 field has already returned and is never narrowed to smallint.
        return kPeriodFields.contains(leaf) ? NativeType::smallint : NativeType::integer;
    }
    if (field.type == "number")
        return NativeType::float8;
    if (field.type == "boolean")
        return NativeType::boolean;
    if (field.type == "array")
        return NativeType::jsonb;
    // An unknown type gives no column type. An empty optional is unequal to every NativeType, so
    // Faults reports such a field whatever its column declares.
    return std::nullopt;
}

// Owns the parsed JSON and answers questions about it. Operation returns a pointer into json_, and
// Faults keeps further pointers to its parameters, so a Document must outlive the results taken
// from it.
class Document {
  public:
    explicit Document(Json json) : json_(std::move(json)) {}

    // A file that cannot be opened reads as empty input, on which parse throws, so a missing
    // extract fails the tests instead of passing as a document without paths.
    static Document Load() {
        std::ifstream in(std::string(TARNWICK_SOURCE_DIR) +
                         "/testdata/models/openapi-native-items.json");
        return Document(Json::parse(in));
    }

    // The dataset codes the document serves under /datasets/, but the metadata form.
    std::set<std::string> DatasetCodes() const {
        std::set<std::string> codes;
        for (const auto& [path, _] : json_.at("paths").items()) {
            if (!path.starts_with("/datasets/"))
                continue;
            // "/datasets/" is 10 characters long. For "/datasets/BOD/stream" the next slash is at
            // 13, which leaves 3 characters, "BOD". With no further slash the count is huge and
            // substr stops at the end; the set merges both forms into one code.
            std::string code = path.substr(10, path.find('/', 10) - 10);
            if (code != "metadata")
                codes.insert(code);
        }
        return codes;
    }

    // The document's operation for a declared path, whose {D} and {P} it names
    // {settlementDate} and {settlementPeriod}; null where the document has no such path.
    const Json* Operation(std::string_view declared_path) const {
        std::string path(declared_path);
        for (auto [ours, theirs] :
             {std::pair{"{D}", "{settlementDate}"}, std::pair{"{P}", "{settlementPeriod}"}}) {
            // Replaces the first occurrence only. Other parameters, such as {bidOffer}, already
            // carry the document's own name and stay as they are.
            if (const auto at = path.find(ours); at != std::string::npos) {
                path.replace(at, std::string_view(ours).size(), theirs);
            }
        }
        const Json& paths = json_.at("paths");
        // Asked before at(), which throws on a missing key; an unknown path should become a fault
        // in the list and not an exception.
        if (!paths.contains(path) || !paths.at(path).contains("get"))
            return nullptr;
        return &paths.at(path).at("get");
    }

    // The fields of the items an operation answers, bare or in the "data" of an envelope.
    std::vector<SchemaField> ItemFields(const Json& operation) const {
        // Each at() throws when the operation has no JSON answer for status 200, so such an
        // operation ends the test with an exception.
        const Json* answer = &Resolve(
            operation.at("responses").at("200").at("content").at("application/json").at("schema"));
        // An object at the top is taken as an envelope and must have "data"; a bare answer is
        // therefore an array.
        if (answer->value("type", "") == "object") {
            answer = &answer->at("properties").at("data");
        }
        // "data" may hold an array of items or a single item, which is then its own item schema.
        const Json& item =
            Resolve(answer->value("type", "") == "array" ? answer->at("items") : *answer);
        std::vector<SchemaField> fields;
        Flatten(item, "", false, fields);
        return fields;
    }

  private:
    // Follows references until a schema stands by itself. Of an "allOf" only the first entry is
    // followed, and of a "$ref" only the part after the last slash is used, as the name under
    // components/schemas. The result refers to the argument or into json_, never to a copy.
    const Json& Resolve(const Json& schema) const {
        if (schema.contains("allOf"))
            return Resolve(schema.at("allOf").at(0));
        if (!schema.contains("$ref"))
            return schema;
        const std::string ref = schema.at("$ref");
        return Resolve(json_.at("components").at("schemas").at(ref.substr(ref.rfind('/') + 1)));
    }

    // Walks the properties depth first and appends the leaves in document order. An object with
    // properties is not a field itself: its name only becomes a prefix, so "pairVolumes" with
    // "negative1" inside gives "pairVolumes.negative1". An array has no properties of its own and
    // stays one leaf.
    void Flatten(const Json& object, const std::string& prefix, bool nullable,
                 std::vector<SchemaField>& fields) const {
        for (const auto& [name, property] : object.at("properties").items()) {
            const Json& resolved = Resolve(property);
            // Both places are read because Resolve drops what stands beside an "allOf" or "$ref".
            // A nullable outer object makes its leaves nullable too, since they are absent when it
            // is null.
            const bool field_nullable =
                nullable || property.value("nullable", false) || resolved.value("nullable", false);
            if (resolved.contains("properties")) {
                Flatten(resolved, prefix + name + ".", field_nullable, fields);
                continue;
            }
            fields.push_back({prefix + name, resolved.value("type", ""),
                              resolved.value("format", ""), field_nullable});
        }
    }

    // The ordered form keeps the keys as the file has them; a sorting JSON type would break the
    // column order check in Faults.
    Json json_;
};

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Points into dataset.columns, so it holds only while the columns are not changed; null when the
// name is not declared.
const NativeColumn* FindColumn(const NativeDataset& dataset, std::string_view column) {
    for (const NativeColumn& declared : dataset.columns) {
        if (declared.column == column)
            return &declared;
    }
    return nullptr;
}

// What makes a declaration disagree with the document; empty when they agree.
std::vector<std::string> Faults(const NativeDataset& dataset, const Document& document) {
    // Faults are gathered instead of stopping at the first, so one run shows all that is wrong
    // with a declaration. Only an unknown path returns early, because the checks after it read the
    // operation.
    std::vector<std::string> faults;
    auto fault = [&](std::string text) { faults.push_back(std::move(text)); };
    const Json* operation = document.Operation(dataset.endpoint.path);
    if (operation == nullptr) {
        fault("the document has no path " + std::string(dataset.endpoint.path));
        return faults;
    }

    // Columns: every field of the item schema, in its order, named and typed by it.
    const std::vector<SchemaField> fields = document.ItemFields(*operation);
    const auto unlisted = kUnlistedFields.find(dataset.code);
    std::vector<std::string> listed_order;
    // Starts with two reserved names, so a dataset column called "created_on" or "updated_on" is
    // reported as named twice.
    std::set<std::string_view> names = {"created_on", "updated_on"};
    for (const NativeColumn& column : dataset.columns) {
        const std::string where = "column " + std::string(column.column) + ": ";
        if (!names.insert(column.column).second)
            fault(where + "named twice");
        // A field in braces takes its value from the request path and not from an item. It is
        // checked against the path alone, and the continue keeps it out of the schema's type and
        // order checks.
        if (column.field.starts_with('{')) {
            if (!Contains(dataset.endpoint.path, column.field)) {
                fault(where + "the path has no " + std::string(column.field));
            }
            if (column.type != NativeType::text || column.nullable) {
                fault(where + "a path parameter is text, never null");
            }
            // Cuts off both braces: "{bidOffer}" has 10 characters, the 8 from index 1 are
            // "bidOffer", and the column must be "bid_offer".
            if (column.column != ColumnName(column.field.substr(1, column.field.size() - 2))) {
                fault(where + "not named after " + std::string(column.field));
            }
            continue;
        }
        if (column.column != ColumnName(column.field)) {
            fault(where + "not named after the field " + std::string(column.field));
        }
        const auto field = std::ranges::find(fields, column.field, &SchemaField::name);
        if (field == fields.end()) {
            // A field missing from the schema passes only if kUnlistedFields names it under this
            // dataset's code. Its type and position cannot be compared with anything, so being
            // nullable is all that is asked.
            if (unlisted == kUnlistedFields.end() || !unlisted->second.contains(column.field)) {
                fault(where + "the item schema has no field " + std::string(column.field));
            } else if (!column.nullable) {
                fault(where + "a field the schema does not list may be absent: nullable");
            }
            continue;
        }
        // The field names in declared order, to be compared with schema_order below.
        listed_order.push_back(field->name);
        const std::optional<NativeType> type = TypeFor(*field);
        if (type != column.type) {
            fault(where + "type " + std::string(TypeName(column.type)) + ", the schema says " +
                  field->type + "/" + field->format);
        }
        if (column.nullable != field->nullable) {
            fault(where +
                  (field->nullable ? "the schema says nullable" : "the schema says not nullable"));
        }
    }
    // Holds only the schema fields that have a column, so a missing column gives its own fault and
    // no order fault as well. For schema a, b, c the columns a, c agree in order, while c, a do
    // not.
    std::vector<std::string> schema_order;
    for (const SchemaField& field : fields) {
        if (std::ranges::find(dataset.columns, field.name, &NativeColumn::field) ==
            dataset.columns.end()) {
            fault("no column for the field " + field.name);
        } else {
            schema_order.push_back(field.name);
        }
    }
    if (listed_order != schema_order)
        fault("columns not in the schema's order");

    // Key and revision.
    if (dataset.key.empty())
        fault("no key");
    for (const NativeKeyPart& part : dataset.key) {
        // An empty name is skipped, since a key part need not have a fallback.
        for (std::string_view name : {part.column, part.fallback}) {
            if (!name.empty() && FindColumn(dataset, name) == nullptr) {
                fault("key names an undeclared column " + std::string(name));
            }
        }
        const NativeColumn* column = FindColumn(dataset, part.column);
        // An undeclared column has been reported just above; the null test keeps this check from
        // dereferencing it.
        if (part.hashed && column != nullptr && column->type != NativeType::text) {
            fault("key hashes a column that is not text: " + std::string(part.column));
        }
    }
    // Unlike the key, the revision may be empty without a fault.
    for (const NativeRevisionPart& part : dataset.revision) {
        const NativeColumn* column = FindColumn(dataset, part.column);
        if (column == nullptr) {
            fault("revision names an undeclared column " + std::string(part.column));
        } else if (part.order == RevisionOrder::settlement_run &&
                   column->type != NativeType::text) {
            fault("a settlement run is text: " + std::string(part.column));
        }
    }

    // The request: the path parameters the document names, the query form's parameters, every
    // required one, and a format only where the endpoint takes one.
    std::map<std::string, const Json*> parameters;
    // A named object, so that the conditional below has const lvalues on both sides and yields a
    // reference. With a temporary array there it would yield a copy, and the pointers stored in
    // parameters would dangle once the loop ends.
    const Json none = Json::array();
    for (const Json& parameter :
         operation->contains("parameters") ? operation->at("parameters") : none) {
        parameters[parameter.at("name").get<std::string>()] = &parameter;
    }
    std::set<std::string> sent;
    for (const auto& [name, parameter] : parameters) {
        if (parameter->at("in") == "path") {
            // The reverse of the renaming in Operation: settlementDate is looked for as {D},
            // settlementPeriod as {P}, and another name in its own braces.
            const std::string ours = name == "settlementDate"     ? "{D}"
                                     : name == "settlementPeriod" ? "{P}"
                                                                  : "{" + name + "}";
            if (!Contains(dataset.endpoint.path, ours))
                fault("the path lacks " + ours);
            // Marked as sent even when the path lacks it, so the same parameter is not reported
            // again as required.
            sent.insert(name);
        }
    }
    for (const QueryParameter& query : QueryParameters(dataset.endpoint.query)) {
        const auto parameter = parameters.find(std::string(query.name));
        if (parameter == parameters.end()) {
            fault("the endpoint takes no " + std::string(query.name));
            continue;
        }
        const Json& schema = parameter->second->at("schema");
        // Catches a query form with the right names but the wrong kind of value, such as dates for
        // an endpoint whose "from" is a date-time.
        if (!query.format.empty() && schema.value("format", "") != query.format) {
            fault(std::string(query.name) + " is " + schema.value("format", "") + ", not " +
                  std::string(query.format));
        }
        sent.insert(parameter->first);
    }
    // Runs after the path and query parameters have both been marked. An optional parameter that
    // is not sent is no fault.
    for (const auto& [name, parameter] : parameters) {
        if (parameter->value("required", false) && !sent.contains(name)) {
            fault("the required parameter " + name + " is not sent");
        }
    }
    // Wrong in either direction; the declared value then tells which of the two texts applies.
    if (dataset.endpoint.takes_format != parameters.contains("format")) {
        fault(dataset.endpoint.takes_format ? "the endpoint takes no format"
                                            : "the endpoint takes a format");
    }
    return faults;
}

// Gives the tests one shared, read-only Document. The function's static is loaded at the first
// call and lives to the end of the process, which keeps the pointers and references taken from it
// valid.
class NativeDeclarations : public ::testing::Test {
  protected:
    static const Document& TheDocument() {
        static const Document document = Document::Load();
        return document;
    }
};

TEST_F(NativeDeclarations, EveryDatasetOfTheDocumentIsDeclaredOnce) {
    std::set<std::string_view> codes;
    std::set<std::string> tables;
    for (const NativeDataset& dataset : NativeDatasets()) {
        EXPECT_TRUE(codes.insert(dataset.code).second) << dataset.code << " declared twice";
        EXPECT_TRUE(tables.insert(NativeTableName(dataset)).second) << NativeTableName(dataset);
        // A summary must be there and fit on one line.
        EXPECT_FALSE(dataset.summary.empty() || Contains(dataset.summary, "\n")) << dataset.code;
    }
    for (const std::string& code : TheDocument().DatasetCodes()) {
        EXPECT_TRUE(codes.contains(code)) << code << " is not declared";
    }
    // DatasetCodes reads only the paths under /datasets/, so these codes are asked for by name.
    for (std::string_view code : {"DISEBSP", "DISPTAV", "EBOCF", "BOAV", "ISPSTACK", "MARKET_DEPTH",
                                  "BMUNITS", "TEMPERATURE"}) {
        EXPECT_TRUE(codes.contains(code)) << code << " is not declared";
    }
}

TEST_F(NativeDeclarations, EveryDeclarationAgreesWithTheDocument) {
    for (const NativeDataset& dataset : NativeDatasets()) {
        // Compared with an empty list and not just tested for emptiness, so that a failure prints
        // the faults themselves.
        EXPECT_EQ(Faults(dataset, TheDocument()), std::vector<std::string>{}) << dataset.code;
    }
}

// Each legacy service name means datasets of the native tables, and names a real service.
TEST_F(NativeDeclarations, LegacyServicesAndDatasetsMeanEachOther) {
    // Collects dataset codes and the legacy names they list. A service is covered by either, so a
    // dataset with the service's own code need not list it.
    std::set<std::string_view> meant;
    for (const NativeDataset& dataset : NativeDatasets()) {
        meant.insert(dataset.code);
        for (std::string_view service : dataset.legacy_services) {
            EXPECT_TRUE(BmrsServices().contains(std::string(service)))
                << dataset.code << ": " << service;
            meant.insert(service);
        }
    }
    for (const auto& [service, _] : BmrsServices()) {
        EXPECT_TRUE(meant.contains(service)) << service << " means no native dataset";
    }
}

// The check finds each kind of disagreement, so that its silence on the declarations means
// something.
TEST_F(NativeDeclarations, TheCheckFindsWhatDisagrees) {
    const NativeDataset* disptav = FindNativeDataset("DISPTAV");
    ASSERT_NE(disptav, nullptr);
    // The unspoiled declaration must be free of faults, or a fault found below could not be put
    // down to the change made to it.
    ASSERT_EQ(Faults(*disptav, TheDocument()), std::vector<std::string>{});

    struct Case {
        std::string_view name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*spoil)(NativeDataset&);
        std::string_view fault;
    };
    // The indices follow the column order of DISPTAV: 1 is settlement_date, 2 settlement_period, 4
    // bm_unit, 8 the column of dataType, 10 pair_volumes_negative1. A column added before them
    // shifts the cases onto other columns, and the expected texts no longer match.
    const Case cases[] = {
        {"a field the schema lacks", [](NativeDataset& d) { d.columns[1].field = "settlementDay"; },
         "column settlement_date: the item schema has no field settlementDay"},
        {"another type", [](NativeDataset& d) { d.columns[2].type = NativeType::integer; },
         "column settlement_period: type integer, the schema says integer/int32"},
        {"a nested field's type", [](NativeDataset& d) { d.columns[10].type = NativeType::text; },
         "column pair_volumes_negative1: type text, the schema says number/double"},
        {"not null where the schema allows null",
         [](NativeDataset& d) { d.columns[4].nullable = false; },
         "column bm_unit: the schema says nullable"},
        {"a column named twice",
         [](NativeDataset& d) {
             // The new column is a well-formed path parameter, so only its repeated name is at
             // fault.
             d.columns.push_back({"{bidOffer}", "bid_offer", NativeType::text});
         },
         "column bid_offer: named twice"},
        {"a field left out", [](NativeDataset& d) { d.columns.erase(d.columns.begin() + 8); },
         "no column for the field dataType"},
        {"a key of an undeclared column", [](NativeDataset& d) { d.key.push_back({"data"}); },
         "key names an undeclared column data"},
        {"a revision of an undeclared column",
         [](NativeDataset& d) { d.revision = {{"created_time"}}; },
         "revision names an undeclared column created_time"},
        {"a query form the endpoint does not take",
         [](NativeDataset& d) { d.endpoint.query = InsightsQuery::publish_window; },
         "the endpoint takes no publishDateTimeFrom"},
        {"a format the stream does not take",
         [](NativeDataset& d) {
             // takes_format is left at its default, which has to be true for the expected fault to
             // appear.
             d.endpoint = {.path = "/datasets/BOD/stream",
                           .query = InsightsQuery::settlement_periods};
         },
         "the endpoint takes no format"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that the changes do not add up.
        NativeDataset spoiled = *disptav;
        c.spoil(spoiled);
        const std::vector<std::string> faults = Faults(spoiled, TheDocument());
        // One change may cause several faults, so the expected text only has to be among them, but
        // it must match in full.
        EXPECT_NE(std::ranges::find(faults, c.fault), faults.end())
            << c.name << ": " << ::testing::PrintToString(faults);
    }
}

}  // namespace
}  // namespace tarnwick
