/*
 * Splits the records of a response by type, turns each group into JSON and gives it to the Model
 * of that type, with one task per group. The groups hold references to the caller's records, not
 * copies, so the records must stay alive and unchanged until SaveRecordsToDb returns. It waits for
 * all tasks before returning.
 */
#include "loading/db/record_saving.hpp"

#include <nlohmann/json.hpp>

#include "loading/db/registry.hpp"
#include "platform/task_group.hpp"

namespace tarnwick {
namespace {

// Declared ahead because records and values contain each other, so the two overloads call one
// another.
nlohmann::json ToJson(const RecordValue& value);

nlohmann::json ToJson(const Record& record) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : record) {
        object[key] = ToJson(value);
    }
    return object;
}

nlohmann::json ToJson(const RecordValue& value) {
    if (value.IsText()) {
        return value.Text();
    }
    if (value.IsRecord()) {
        return ToJson(value.AsRecord());
    }
    // A value that is neither text nor a record is taken to be a list.
    nlohmann::json array = nlohmann::json::array();
    for (const RecordValue& item : value.AsList()) {
        array.push_back(ToJson(item));
    }
    return array;
}

}  // namespace

RecordsGroupedByType groupRecordsByRecordType(std::span<const Record> records) {
    RecordsGroupedByType groups;
    for (const Record& record : records) {
        auto type = record.find("recordType");
        if (type == record.end() || !type->second.IsText()) {
            continue;
        }
        groups[type->second.Text()].push_back(std::cref(record));
    }
    return groups;
}

Result<std::string> RecordsToJson(const RecordGroup& records) {
    nlohmann::json array = nlohmann::json::array();
    for (const Record& record : records) {
        array.push_back(ToJson(record));
    }
    try {
        // The JSON library checks UTF-8 only when it writes the text, so bad bytes surface here as
        // an exception.
        return array.dump();
    } catch (const nlohmann::json::exception& e) {
        return Error(std::string("error marshalling objects: ") + e.what());
    }
}

Status saveRecordsOfGivenTypeToDb(DbSession& db, std::string_view recordType,
                                  const RecordGroup& data) {
    // Conversion comes before the lookup of the model, so invalid text is an error even for a type
    // without a layout.
    Result<std::string> json = RecordsToJson(data);
    if (!json) {
        return json.error();
    }
    std::unique_ptr<Model> model = getModelByName(recordType);
    if (!model) {
        return kOk;
    }
    return model->Create(*json, db);
}

Status SaveRecordsToDb(std::stop_token /*ctx: a started call is never interrupted*/, DbSession& db,
                       std::span<const Record> data) {
    RecordsGroupedByType groups = groupRecordsByRecordType(data);
    TaskGroup savers;
    for (const auto& [recordType, records] : groups) {
        // The tasks refer to entries of the map, not to loop copies, so they stay valid after each
        // pass. The map must not change or go away before Wait returns.
        savers.Go([&db, &recordType, &records] {
            return saveRecordsOfGivenTypeToDb(db, recordType, records);
        });
    }
    return savers.Wait();
}

}  // namespace tarnwick
