#include "transformation/xml_document.hpp"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// Deeper nesting is refused: BMRS documents are a handful of levels deep, and a record nested
// without limit would exhaust the stack when it is destroyed.
constexpr std::size_t kMaxDepth = 10000;

constexpr std::string_view kBlanks = "\t\r\b\n ";

// Trims in place, so that a leaf's text moves into its value without a copy.
std::string Trim(std::string text) {
    const std::size_t last = text.find_last_not_of(kBlanks);
    if (last == std::string::npos) {
        text.clear();
        return text;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(kBlanks));
    return text;
}

// "prefix:name" gives "name"; a name without a usable prefix stays whole.
std::string_view LocalName(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) {
        return name;
    }
    return name.substr(colon + 1);
}

bool IsUtf8Name(std::string_view encoding) {
    return encoding.size() == 5 &&
           std::equal(encoding.begin(), encoding.end(), "utf-8",
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

// Adds one child value under its name: the second value of a name turns it into a list.
void AddChild(Record& parent, std::string name, RecordValue value) {
    auto [entry, inserted] = parent.try_emplace(std::move(name));
    if (inserted) {
        entry->second = std::move(value);
        return;
    }
    if (entry->second.IsList()) {
        entry->second.AsList().push_back(std::move(value));
        return;
    }
    RecordList values;
    values.reserve(2);
    values.push_back(std::move(entry->second));
    values.push_back(std::move(value));
    entry->second.value = std::move(values);
}

// One element that is open while the document is read.
struct OpenElement {
    std::string name;
    Record record;     // attributes and children read so far
    std::string text;  // its own text, untrimmed
};

class DocumentReader {
  public:
    DocumentReader() : parser_(XML_ParserCreate("UTF-8")) {}

    Result<Record> Read(std::string_view document) {
        if (!parser_) {
            return Error("XML reader could not be created");
        }
        XML_Parser parser = parser_.get();
        XML_SetUserData(parser, this);
        XML_SetXmlDeclHandler(parser, &DocumentReader::OnDeclaration);
        XML_SetElementHandler(parser, &DocumentReader::OnStart, &DocumentReader::OnEnd);
        XML_SetCharacterDataHandler(parser, &DocumentReader::OnText);
        XML_SetEntityDeclHandler(parser, &DocumentReader::OnEntityDeclaration);
        XML_SetSkippedEntityHandler(parser, &DocumentReader::OnSkippedEntity);
        // Names a document type may point to are never fetched.
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

        open_.emplace_back();  // holds the root once it is read
        std::string_view rest = document;
        do {
            const std::size_t size = std::min<std::size_t>(rest.size(), INT_MAX / 2);
            const bool last = size == rest.size();
            if (XML_Parse(parser, rest.data(), static_cast<int>(size), last) != XML_STATUS_OK) {
                break;
            }
            rest.remove_prefix(size);
        } while (!rest.empty());

        if (root_read_) {
            return std::move(open_.front().record);
        }
        if (failure_) {
            return std::move(*failure_);
        }
        const XML_Error code = XML_GetErrorCode(parser);
        if (!root_started_ && (code == XML_ERROR_NO_ELEMENTS || code == XML_ERROR_NONE)) {
            return Error("EOF");
        }
        const std::string_view description =
            code == XML_ERROR_NO_ELEMENTS ? "unexpected EOF" : XML_ErrorString(code);
        return SyntaxError(description);
    }

  private:
    struct ParserFree {
        void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
    };

    static DocumentReader& From(void* user_data) {
        return *static_cast<DocumentReader*>(user_data);
    }

    // The parser may still call a handler or two after it was told to stop.
    bool Stopped() const { return root_read_ || failure_.has_value(); }

    Error SyntaxError(std::string_view description) const {
        return Error(fmt::format("XML syntax error on line {}: {}",
                                 XML_GetCurrentLineNumber(parser_.get()), description));
    }

    // Ends the reading with an error of our own.
    void Fail(std::string_view description) {
        if (!failure_) {
            failure_ = SyntaxError(description);
        }
        XML_StopParser(parser_.get(), XML_FALSE);
    }

    static void OnDeclaration(void* user_data, const XML_Char*, const XML_Char* encoding, int) {
        if (encoding != nullptr && !IsUtf8Name(encoding)) {
            From(user_data).Fail(
                fmt::format("encoding {:?} declared, but only UTF-8 is read", encoding));
        }
    }

    static void OnEntityDeclaration(void* user_data, const XML_Char* name, int, const XML_Char*,
                                    int, const XML_Char*, const XML_Char*, const XML_Char*,
                                    const XML_Char*) {
        From(user_data).Fail(fmt::format("entity declaration {:?} is not read", name));
    }

    static void OnSkippedEntity(void* user_data, const XML_Char* name, int) {
        From(user_data).Fail(fmt::format("undefined entity {:?}", name));
    }

    static void OnStart(void* user_data, const XML_Char* name, const XML_Char** attributes) {
        DocumentReader& reader = From(user_data);
        if (reader.Stopped()) {
            return;
        }
        reader.root_started_ = true;
        if (reader.open_.size() > kMaxDepth) {
            reader.Fail("exceeded max depth");
            return;
        }
        OpenElement& element = reader.open_.emplace_back();
        element.name = LocalName(name);
        for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
            std::string key = "-";
            key += LocalName(attribute[0]);
            element.record.insert_or_assign(std::move(key), RecordValue{attribute[1]});
        }
    }

    static void OnText(void* user_data, const XML_Char* text, int length) {
        DocumentReader& reader = From(user_data);
        if (!reader.Stopped()) {
            reader.open_.back().text.append(text, static_cast<std::size_t>(length));
        }
    }

    static void OnEnd(void* user_data, const XML_Char*) {
        DocumentReader& reader = From(user_data);
        if (reader.Stopped() || reader.open_.size() < 2) {
            return;
        }
        OpenElement element = std::move(reader.open_.back());
        reader.open_.pop_back();
        std::string text = Trim(std::move(element.text));
        RecordValue value;
        if (element.record.empty()) {
            value.value = std::move(text);
        } else {
            if (!text.empty()) {
                element.record.insert_or_assign("#text", RecordValue{std::move(text)});
            }
            value.value = std::move(element.record);
        }
        AddChild(reader.open_.back().record, std::move(element.name), std::move(value));
        if (reader.open_.size() == 1) {
            // The root is complete: whatever follows it is not read.
            reader.root_read_ = true;
            XML_StopParser(reader.parser_.get(), XML_FALSE);
        }
    }

    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser_;
    std::vector<OpenElement> open_;
    bool root_started_ = false;
    bool root_read_ = false;
    std::optional<Error> failure_;
};

}  // namespace

Result<Record> ReadXmlDocument(std::string_view document) {
    DocumentReader reader;
    return reader.Read(document);
}

}  // namespace tarnwick
