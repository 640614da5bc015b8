/*
 * Turns the text of `-s` into native dataset codes and words the listing and refusal that go with
 * them. SelectNativeDatasets cuts one name at a time off the front of the list and tries it as a
 * dataset code, then as a legacy service of each dataset. The first name that is neither ends the
 * walk with an error, and the codes gathered so far are dropped.
 */
#include "app/native_selection.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "model/native_dataset.hpp"

namespace tarnwick {
namespace {

void AddOnce(std::vector<std::string>& selected, std::string_view code) {
    if (std::find(selected.begin(), selected.end(), code) == selected.end()) {
        selected.emplace_back(code);
    }
}

}  // namespace

Result<std::vector<std::string>> SelectNativeDatasets(std::string_view given) {
    std::vector<std::string> selected;
    // "all" counts only as the whole text; inside a list it is looked up like any other name.
    if (given == "all") {
        for (const NativeDataset& dataset : NativeDatasets()) {
            selected.emplace_back(dataset.code);
        }
        return selected;
    }
    while (true) {
        const std::size_t comma = given.find(',');
        const std::string_view name = given.substr(0, comma);
        if (const NativeDataset* dataset = FindNativeDataset(name)) {
            AddOnce(selected, dataset->code);
        } else {
            bool found = false;
            // Several datasets may share a legacy service, so the search goes on after a match and
            // adds each of them.
            for (const NativeDataset& dataset : NativeDatasets()) {
                if (std::ranges::find(dataset.legacy_services, name) !=
                    dataset.legacy_services.end()) {
                    AddOnce(selected, dataset.code);
                    found = true;
                }
            }
            if (!found) {
                return Error(fmt::format(
                    "dataset '{}' is not supported: `services --tables insights` lists the "
                    "datasets",
                    name));
            }
        }
        if (comma == std::string_view::npos) {
            return selected;
        }
        // Steps past the comma. After "A," the rest is empty, and the next round looks up an empty
        // name.
        given.remove_prefix(comma + 1);
    }
}

std::string FormatNativeListing() {
    // The widths need a pass of their own: the first row is already padded to the longest code and
    // table name.
    std::size_t code_width = 0;
    std::size_t table_width = 0;
    for (const NativeDataset& dataset : NativeDatasets()) {
        code_width = std::max(code_width, dataset.code.size());
        table_width = std::max(table_width, NativeTableName(dataset).size());
    }
    std::string listing;
    for (const NativeDataset& dataset : NativeDatasets()) {
        listing += fmt::format("{:<{}}  {:<{}}  {}\n", dataset.code, code_width,
                               NativeTableName(dataset), table_width, dataset.summary);
    }
    return listing;
}

std::string LegacyRefusal(std::string_view name, std::string_view refusal) {
    if (FindNativeDataset(name) == nullptr) {
        return std::string(refusal);
    }
    return fmt::format(
        "{}: {} is an Insights dataset, stored in its own table with --source insights "
        "--tables insights",
        refusal, name);
}

}  // namespace tarnwick
