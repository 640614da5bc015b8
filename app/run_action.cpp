/*
 * Completes a RunRequest from the parsed options or refuses it. The checks that need nothing but
 * the options come first, then the startup questions, and the names in `-s` are resolved last.
 * Each step returns its error at once, so a later step can rely on the earlier ones. An unknown
 * service is therefore reported only after the questions were answered.
 */
#include "app/run_action.hpp"

#include <fmt/format.h>

#include "app/native_selection.hpp"
#include "app/service_selection.hpp"
#include "app/startup_questions.hpp"
#include "model/time/instant.hpp"

namespace tarnwick {
namespace {

std::string DateText(std::chrono::sys_days date) {
    Instant instant;
    instant.seconds = date;
    return FormatDate(instant);
}

// The first name of a `-s` list that the catalogue lacks.
std::string_view FirstUnknownService(std::string_view given, const ServiceCatalogue& catalogue) {
    // Meant for a list that SelectServices has refused, which holds at least one unknown name. If
    // all were known, the last name would be returned, as the walk has to end somewhere.
    while (true) {
        const std::size_t comma = given.find(',');
        const std::string_view name = given.substr(0, comma);
        if (!catalogue.contains(std::string(name)) || comma == std::string_view::npos) {
            return name;
        }
        given.remove_prefix(comma + 1);
    }
}

// The services or native datasets that `-s` names.
Result<std::vector<std::string>> Selected(const RunRequest& request, std::string_view services,
                                          const ServiceCatalogue& catalogue) {
    if (request.tables == TableFamily::insights) {
        return SelectNativeDatasets(services);
    }
    Result<std::vector<std::string>> selected = SelectServices(services, catalogue);
    if (!selected) {
        // The error of SelectServices does not carry the name separately, so the list is walked
        // again to find it. LegacyRefusal then extends the message if that name is a native
        // dataset code.
        return Error(
            LegacyRefusal(FirstUnknownService(services, catalogue), selected.error().text()));
    }
    return selected;
}

}  // namespace

Result<RunRequest> RunAction(const cli::Context& context, RunRequest given,
                             std::string_view services, const ServiceCatalogue& catalogue,
                             const UpdateService& updates) {
    RunRequest request = std::move(given);
    request.first_date = std::chrono::floor<std::chrono::days>(context.Date("from"));
    request.last_date = std::chrono::floor<std::chrono::days>(context.Date("to"));
    // Equal dates pass and make a run of one day, as both ends are included.
    if (request.first_date > request.last_date) {
        return Error(fmt::format("from date {} is after to date {}", DateText(request.first_date),
                                 DateText(request.last_date)));
    }
    if (request.missing && request.source == DataSource::bmrs) {
        return Error(
            "--missing is for --source insights only: runs from the legacy BMRS API are not "
            "recorded in the load ledger");
    }
    if (request.tables == TableFamily::insights && request.source != DataSource::insights) {
        return Error(
            "--tables insights is for --source insights only: the legacy BMRS API fills the "
            "legacy tables");
    }
    // Asks whether the option was given, not what it holds: `parallel` has a default of 4, which
    // must not make a legacy run fail.
    if (context.IsSet("parallel")) {
        if (request.source == DataSource::bmrs) {
            return Error(
                "--parallel is for --source insights only: the legacy BMRS API is asked one "
                "request at a time, with a pause after each");
        }
        if (Status checked = CheckParallel(request.parallel); !checked) {
            return checked.error();
        }
    }

    Result<std::string> password = AskStartupQuestions(updates, request.prompt);
    if (!password) {
        return password.error();
    }
    // Stored before the services are selected, but the caller sees the request only if that
    // succeeds too.
    request.db.password = std::move(password).value();

    Result<std::vector<std::string>> selected = Selected(request, services, catalogue);
    if (!selected) {
        return selected.error();
    }
    request.services = std::move(selected).value();
    return request;
}

}  // namespace tarnwick
