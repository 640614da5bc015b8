#include "app/follow_command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/data_run_command.hpp"
#include "extraction/querier/follow_requests.hpp"
#include "extraction/querier/insights_source.hpp"
#include "extraction/querier/request_sending.hpp"
#include "loading/db/connect.hpp"
#include "loading/db/follow_cursors.hpp"
#include "loading/db/load_ledger.hpp"
#include "loading/db/native_table_creation.hpp"
#include "loading/db/table_creation.hpp"
#include "model/insights_dataset.hpp"
#include "model/native_dataset.hpp"
#include "model/native_layouts.hpp"
#include "pipeline/data_run.hpp"
#include "pipeline/run_summary.hpp"
#include "platform/console/console.hpp"
#include "platform/log.hpp"
#include "platform/signal_watch.hpp"
#include "settings/settings.hpp"
#include "support/schedules/periodic_job.hpp"
#include "support/updates/version_check_job.hpp"
#include "transformation/unmarshal/insights_reader.hpp"
#include "transformation/unmarshal/native_reader.hpp"
#include "utils/time/date_text.hpp"
#include "utils/time/great_britain_clock.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

constexpr hours kVersionCheckInterval{12};

// The fields that date an item, in the order they are looked for, for the newest item stored.
constexpr std::string_view kItemTimeFields[] = {"publishTime", "measurementTime"};

sys_seconds Now() {
    return floor<seconds>(system_clock::now());
}

std::string TimeText(sys_seconds time) {
    return SettlementDateTimeText(time) + " UTC";
}

// One followed dataset and what the follow knows of it.
struct Followed {
    // What the date walk is given: the catalogue's service that named the dataset's record type,
    // or the native dataset's code.
    std::string service;
    // The cursor's record type and the answers' dataset: the legacy record type ("FREQ") or the
    // native table ("insights.freq"), as the load ledger names them.
    std::string record_type;
    std::string_view code;  // as the API's metadata names the dataset
    // The dataset's declaration: a legacy one, or with --tables insights a native one.
    const InsightsDataset* dataset = nullptr;
    const NativeDataset* native = nullptr;
    FollowPoll poll = FollowPoll::event_time;
    std::optional<FollowCursor> cursor;
    std::optional<std::string> last_updated;  // as the API's metadata last said
    steady_clock::time_point last_polled{};
    // The answers of the window requests of the last stored poll, by request.
    std::map<std::string, std::size_t> stored_answers;
};

class Follow {
  public:
    Follow(const CliArgs& args, DbSession& db, std::stop_token stop, SavedRecordTally& saved,
           ResponseCounts& responses)
        : args_(args),
          db_(db),
          stop_(std::move(stop)),
          saved_(saved),
          responses_(responses),
          family_(TableFamilyName(args.Tables)),
          client_(NewHttpClient(InsightsLimits())),
          policy_(InsightsSource({}, settings::kInsightsBaseUrl).policy),
          reader_(std::cout),
          native_reader_(std::cout),
          console_(console::CheckConsole(console::StandardOutput()).ok()) {}

    Status Run() {
        if (Status chosen = ChooseDatasets(); !chosen) {
            return chosen;
        }
        if (Status filled = FillGaps(); !filled || stop_.stop_requested()) {
            return stop_.stop_requested() ? kOk : filled;
        }
        const auto poll_every = seconds{args_.PollSeconds};
        const auto safety_every = seconds{settings::kFollowSafetyPollSeconds};
        while (!stop_.stop_requested()) {
            const steady_clock::time_point tick = steady_clock::now();
            const std::optional<std::map<std::string, std::string, std::less<>>> latest =
                MetadataLatest();
            if (stop_.stop_requested()) {
                break;
            }
            for (Followed& followed : followed_) {
                bool due = !latest || tick - followed.last_polled >= safety_every;
                if (latest) {
                    auto updated = latest->find(followed.code);
                    if (updated != latest->end() && updated->second != followed.last_updated) {
                        followed.last_updated = updated->second;
                        due = true;
                    }
                }
                if (!due) {
                    continue;
                }
                if (Status polled = Poll(followed); !polled) {
                    if (stop_.stop_requested()) {
                        return kOk;
                    }
                    if (polled.error().kind() != ErrorKind::conflict) {
                        return polled;
                    }
                    log::Print(fmt::format("{}: {}; polled again next time", followed.record_type,
                                           polled.error().text()));
                }
            }
            WaitUnlessStopped(
                duration_cast<milliseconds>(poll_every - (steady_clock::now() - tick)), stop_);
        }
        return kOk;
    }

  private:
    Status ChooseDatasets() {
        Result<std::map<std::string, FollowCursor, std::less<>>> cursors =
            ReadFollowCursors(db_, family_);
        if (!cursors) {
            return Wrap("Error reading the follow cursors", cursors.error());
        }
        if (args_.Tables == TableFamily::insights) {
            // The codes were chosen from the native catalogue by the command line.
            for (const std::string& code : args_.ServiceNames) {
                const NativeDataset* native = FindNativeDataset(code);
                Followed followed{.service = code,
                                  .record_type = NativeTableName(*native),
                                  .code = InsightsDatasetCode(*native),
                                  .dataset = nullptr,
                                  .native = native,
                                  .poll = FollowPollOf(native->endpoint),
                                  .cursor = std::nullopt,
                                  .last_updated = std::nullopt,
                                  .last_polled = {},
                                  .stored_answers = {}};
                if (auto cursor = cursors->find(followed.record_type); cursor != cursors->end()) {
                    followed.cursor = cursor->second;
                }
                followed_.push_back(std::move(followed));
            }
            return kOk;
        }
        for (const std::string& service : args_.ServiceNames) {
            for (const std::string& message : GetConfig().at(service).Messages) {
                // The walk names the record types without a dataset; one served by two services
                // is followed once.
                const InsightsDataset* dataset = FindInsightsDataset(message);
                if (dataset == nullptr || std::any_of(followed_.begin(), followed_.end(),
                                                      [dataset](const Followed& other) {
                                                          return other.dataset == dataset;
                                                      })) {
                    continue;
                }
                Followed followed{.service = service,
                                  .record_type = message,
                                  .code = InsightsDatasetCode(*dataset),
                                  .dataset = dataset,
                                  .native = nullptr,
                                  .poll = FollowPollOf(dataset->endpoint),
                                  .cursor = std::nullopt,
                                  .last_updated = std::nullopt,
                                  .last_polled = {},
                                  .stored_answers = {}};
                if (auto cursor = cursors->find(message); cursor != cursors->end()) {
                    followed.cursor = cursor->second;
                }
                followed_.push_back(std::move(followed));
            }
        }
        if (followed_.empty()) {
            return Error("none of the services has an Insights dataset to follow");
        }
        return kOk;
    }

    // The date walk of `run`, with the ledger, from each service's earliest cursor (the first
    // time, from the start of today) to today; the services that start on the same date walk
    // together. Each cursor then stands where its walk began, so the first poll asks again what
    // was published during the walk.
    Status FillGaps() {
        const sys_days today = GreatBritainDate(Now());
        std::map<std::string, sys_days> first_of_service;
        for (const Followed& followed : followed_) {
            const sys_days first = std::min(
                today, followed.cursor ? GreatBritainDate(followed.cursor->position) : today);
            auto [known, added] = first_of_service.emplace(followed.service, first);
            if (!added) {
                known->second = std::min(known->second, first);
            }
        }
        std::map<sys_days, std::vector<std::string>> by_first_date;
        for (const std::string& service : args_.ServiceNames) {
            if (auto first = first_of_service.find(service); first != first_of_service.end()) {
                by_first_date[first->second].push_back(service);
            }
        }
        for (auto& [first, services] : by_first_date) {
            const sys_seconds began = Now();
            CliArgs walk = args_;
            walk.ServiceNames = services;
            walk.ServiceName = walk.ServiceNames.front();
            walk.StartSettlementDate = sys_seconds{first};
            walk.EndSettlementDate = sys_seconds{today + days{1}};
            if (Status walked = WalkServiceDates(db_, walk, nullptr, saved_, responses_, stop_);
                !walked) {
                return walked;
            }
            for (Followed& followed_one : followed_) {
                if (first_of_service.at(followed_one.service) != first) {
                    continue;
                }
                Followed* followed = &followed_one;
                std::vector<ParsedData> none;
                const FollowCursor cursor{
                    .position = began,
                    .newest_item = followed->cursor ? followed->cursor->newest_item : std::nullopt};
                Result<std::size_t> advanced =
                    SavePollWithCursor(db_, none, followed->record_type, family_, cursor, &saved_);
                if (!advanced) {
                    return Wrap("error loading data to DB", advanced.error());
                }
                followed->cursor = cursor;
            }
        }
        return kOk;
    }

    // When each dataset was last updated; nothing when the API could not say, and every dataset
    // is then polled.
    std::optional<std::map<std::string, std::string, std::less<>>> MetadataLatest() {
        const std::string target = MetadataLatestTarget();
        Result<BMRSData> answer = SendWalkRequest(
            *client_,
            WalkRequest{.url = settings::kInsightsBaseUrl + target, .shownAs = "GET " + target},
            policy_, "metadata", stop_);
        Result<std::map<std::string, std::string, std::less<>>> latest =
            answer ? ReadMetadataLatest(answer->Data.Joined())
                   : Result<std::map<std::string, std::string, std::less<>>>(answer.error());
        if (!latest) {
            // Logged once until the metadata can be read again.
            if (!stop_.stop_requested() && !metadata_failing_) {
                log::Print(fmt::format(
                    "the dataset metadata could not be read: {}; every dataset is polled",
                    latest.error().text()));
            }
            metadata_failing_ = true;
            return std::nullopt;
        }
        metadata_failing_ = false;
        return std::move(latest).value();
    }

    // One poll of a dataset: its requests, their rows and its cursor, stored in one transaction;
    // an event-time answer identical to the one the last stored poll stored is not written again.
    Status Poll(Followed& followed) {
        const sys_seconds now = Now();
        const std::string_view message = followed.record_type;
        const bool by_publication = followed.poll == FollowPoll::publication_time;
        std::vector<ParsedData> answers;
        std::map<std::string, std::size_t> answered;
        std::optional<sys_seconds> greatest_publish;
        std::optional<sys_seconds> newest_item;
        for (const WalkRequest& request : PollRequests(followed, now)) {
            Result<BMRSData> answer =
                SendWalkRequest(*client_, request, policy_, std::string(message), stop_);
            if (!answer) {
                return Wrap(fmt::format("error extracting data for: {}", message), answer.error());
            }
            ++responses_.responses;
            const std::string body = answer->Data.Joined();
            if (followed.poll == FollowPoll::event_time) {
                const std::size_t hash = std::hash<std::string>{}(body);
                answered[request.url] = hash;
                auto stored = followed.stored_answers.find(request.url);
                if (stored != followed.stored_answers.end() && stored->second == hash) {
                    continue;
                }
            }
            if (std::optional<std::string> text = GreatestTimeText(body, "publishTime")) {
                greatest_publish = Later(greatest_publish, InsightsTimeOfText(*text));
            }
            for (std::string_view field : kItemTimeFields) {
                if (std::optional<std::string> text = GreatestTimeText(body, field)) {
                    newest_item = Later(newest_item, InsightsTimeOfText(*text));
                    break;
                }
            }
            Result<ParsedData> parsed = followed.native != nullptr
                                            ? native_reader_.Read(std::move(answer).value())
                                            : reader_.Read(std::move(answer).value());
            if (!parsed) {
                if (parsed.error().kind() == ErrorKind::no_content) {
                    ++responses_.withoutContent;
                    continue;
                }
                return Wrap("error parsing data", parsed.error());
            }
            if (parsed->ItemCount == 0) {
                ++responses_.withoutContent;
            }
            answers.push_back(std::move(parsed).value());
        }
        followed.last_polled = steady_clock::now();

        FollowCursor cursor{.position = now, .newest_item = newest_item};
        if (by_publication) {
            // Never past what was seen: an item indexed late, with an earlier publishTime,
            // is still within the next poll's overlap.
            cursor.position = followed.cursor ? followed.cursor->position
                                              : GreatBritainMidnight(GreatBritainDate(now));
            if (greatest_publish && *greatest_publish > cursor.position) {
                cursor.position = *greatest_publish;
            }
        }
        if (answers.empty() &&
            (!by_publication ||
             (followed.cursor && cursor.position == followed.cursor->position))) {
            return kOk;
        }
        if (!cursor.newest_item && followed.cursor) {
            cursor.newest_item = followed.cursor->newest_item;
        }
        Result<std::size_t> stored =
            SavePollWithCursor(db_, answers, message, family_, cursor, &saved_);
        if (!stored) {
            if (stored.error().kind() == ErrorKind::conflict) {
                return stored.error();
            }
            return Wrap("error loading data to DB", stored.error());
        }
        followed.cursor = cursor;
        // Only the windows of this poll are kept: the window moves on with the periods.
        followed.stored_answers = std::move(answered);
        if (*stored > 0) {
            Report(message, *stored, cursor);
        }
        return kOk;
    }

    // The requests of one poll of a dataset at `now`, each answer named by the dataset's record
    // type (a native table's answers by the table, as the native reader expects).
    static std::vector<WalkRequest> PollRequests(const Followed& followed, sys_seconds now) {
        const std::optional<sys_seconds> cursor =
            followed.cursor ? std::optional{followed.cursor->position} : std::nullopt;
        std::vector<WalkRequest> requests;
        if (followed.native != nullptr) {
            for (NativeRequest& request : NativeFollowRequests(*followed.native, now, cursor)) {
                requests.push_back(WalkRequest{.url = settings::kInsightsBaseUrl + request.target,
                                               .shownAs = "GET " + request.target,
                                               .dataset = followed.record_type,
                                               .keptDate = std::nullopt,
                                               .pathValues = std::move(request.path_values)});
            }
            return requests;
        }
        for (InsightsRequest& request : FollowRequests(*followed.dataset, now, cursor)) {
            requests.push_back(WalkRequest{.url = settings::kInsightsBaseUrl + request.target,
                                           .shownAs = "GET " + request.target,
                                           .dataset = followed.record_type,
                                           .keptDate = request.keptDate,
                                           .pathValues = {}});
        }
        return requests;
    }

    static std::optional<sys_seconds> Later(std::optional<sys_seconds> one,
                                            std::optional<sys_seconds> other) {
        if (!one) {
            return other;
        }
        if (!other) {
            return one;
        }
        return std::max(*one, *other);
    }

    // One plain line per poll that stored something; on a console, one live line rewritten.
    void Report(std::string_view message, std::size_t rows, const FollowCursor& cursor) const {
        std::string line = fmt::format("{}: {} rows stored at {}, cursor {}", message, rows,
                                       TimeText(Now()), TimeText(cursor.position));
        if (cursor.newest_item) {
            line += fmt::format(", newest item {}", TimeText(*cursor.newest_item));
        }
        if (!console_) {
            log::PrintOutputLine(line);
            return;
        }
        log::WriteDisplay([&line](bool) { return "\r\x1b[K" + line; }, true);
    }

    const CliArgs& args_;
    DbSession& db_;
    std::stop_token stop_;
    SavedRecordTally& saved_;
    ResponseCounts& responses_;
    std::string_view family_;
    std::unique_ptr<HttpClient> client_;
    RequestPolicy policy_;
    InsightsReader reader_;
    NativeReader native_reader_;
    bool console_;
    bool metadata_failing_ = false;
    std::vector<Followed> followed_;
};

// With --tables insights, the tables of the followed native datasets.
Status CreateFollowedNativeTables(DbSession& db, const CliArgs& args) {
    if (args.Tables != TableFamily::insights) {
        return kOk;
    }
    std::vector<const Layout*> native;
    for (const std::string& code : args.ServiceNames) {
        native.push_back(&NativeLayoutOf(*FindNativeDataset(code)));
    }
    return CreateNativeTables(db, native);
}

}  // namespace

Status FollowCommand(const CliArgs& args, const UpdateService& updates) {
    SavedRecordTally saved;
    ResponseCounts responses;
    const steady_clock::time_point started = steady_clock::now();
    std::stop_source stopping;
    std::atomic<bool> summary_owed = false;
    // Made before any thread starts, so that SIGINT and SIGTERM reach only this watch. The first
    // signal lets the write in hand finish; a second ends the process at once.
    const SignalWatch signals([&](int signal) {
        if (!stopping.request_stop()) {
            if (summary_owed.exchange(false)) {
                log::Print(FormatRunSummary(saved.InTableOrder(), responses,
                                            steady_clock::now() - started));
            }
            EndBySignal(signal);
        }
    });

    std::optional<PeriodicJob> versionCheck;
    if (updates.Exists()) {
        versionCheck.emplace(kVersionCheckInterval,
                             [&updates](std::stop_token stop) { LogLatestVersion(updates, stop); });
    }

    auto db =
        ConnectToDb(DbOptions{args.DbHost, args.DbUser, args.DbPassword, args.DbName, args.DbPort});
    if (!db) {
        return Wrap("Error connecting to Database", db.error());
    }
    // A table of the ledger's name that is someone else's stops the follow before any is made.
    for (const auto& create :
         {CheckLoadLedger, CreateAllRawTables, CreateLoadLedger, CreateFollowCursors}) {
        if (Status created = create(**db); !created) {
            return Wrap("Error creating the Database tables", created.error());
        }
    }
    if (Status created = CreateFollowedNativeTables(**db, args); !created) {
        return Wrap("Error creating the Database tables", created.error());
    }

    summary_owed = true;
    const Status followed = Follow(args, **db, stopping.get_token(), saved, responses).Run();
    if (summary_owed.exchange(false)) {
        log::Print(
            FormatRunSummary(saved.InTableOrder(), responses, steady_clock::now() - started));
    }
    return followed;
}

}  // namespace tarnwick
