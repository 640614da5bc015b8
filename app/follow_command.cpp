#include "app/follow_command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app/data_run_command.hpp"
#include "app/storing_setup.hpp"
#include "extraction/follow_requests.hpp"
#include "extraction/insights_source.hpp"
#include "extraction/native_source.hpp"
#include "extraction/parallel_requests.hpp"
#include "extraction/request_sending.hpp"
#include "loading/follow_cursors.hpp"
#include "model/bmrs_services.hpp"
#include "model/insights_dataset.hpp"
#include "model/native_dataset.hpp"
#include "model/native_layouts.hpp"
#include "model/time/date_text.hpp"
#include "model/time/great_britain_clock.hpp"
#include "pipeline/data_run.hpp"
#include "platform/console/console.hpp"
#include "platform/log.hpp"
#include "platform/run_on_threads.hpp"
#include "platform/signal_watch.hpp"
#include "platform/sleep.hpp"
#include "settings/settings.hpp"
#include "transformation/insights_reader.hpp"
#include "transformation/native_reader.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono;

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
    // When the dataset was last asked all that its safety poll asks: at its last poll, but for a
    // dataset revised by settlement runs at its last safety poll, which asks more.
    steady_clock::time_point safety_polled{};
    // The answers of the window requests of the last stored poll, by request.
    std::map<std::string, std::size_t> stored_answers;
};

class Follow {
  public:
    Follow(const FollowRequest& request, DbSession& db, std::stop_token stop,
           SavedRecordTally& saved, ResponseCounts& responses)
        : request_(request),
          db_(db),
          stop_(std::move(stop)),
          saved_(saved),
          responses_(responses),
          family_(TableFamilyName(request.run.tables)),
          client_(MakeHttpClient(InsightsLimits())),
          policy_(InsightsPolicy()),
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
        const auto poll_every = seconds{request_.poll_seconds};
        const auto safety_every = seconds{settings::kFollowSafetyPollSeconds};
        while (!stop_.stop_requested()) {
            const steady_clock::time_point tick = steady_clock::now();
            const std::optional<std::map<std::string, std::string, std::less<>>> latest =
                MetadataLatest();
            if (stop_.stop_requested()) {
                break;
            }
            std::vector<std::pair<Followed*, PollKind>> due;
            for (Followed& followed : followed_) {
                const bool safety = tick - followed.safety_polled >= safety_every;
                bool moved = false;
                if (latest) {
                    auto updated = latest->find(followed.code);
                    if (updated != latest->end() && updated->second != followed.last_updated) {
                        followed.last_updated = updated->second;
                        moved = true;
                    }
                }
                if (!latest || safety || moved) {
                    due.emplace_back(&followed, safety ? PollKind::safety : PollKind::regular);
                }
            }
            if (Status polled = PollSideBySide(due); !polled) {
                return stop_.stop_requested() ? kOk : polled;
            }
            SleepUnlessStopped(
                duration_cast<milliseconds>(poll_every - (steady_clock::now() - tick)), stop_);
        }
        return kOk;
    }

  private:
    // Follows one dataset, from where its cursor stands when it has one.
    void AddFollowed(std::string service, std::string record_type, std::string_view code,
                     const InsightsDataset* dataset, const NativeDataset* native, FollowPoll poll,
                     const std::map<std::string, FollowCursor, std::less<>>& cursors) {
        std::optional<FollowCursor> cursor;
        if (auto found = cursors.find(record_type); found != cursors.end()) {
            cursor = found->second;
        }
        followed_.push_back(Followed{.service = std::move(service),
                                     .record_type = std::move(record_type),
                                     .code = code,
                                     .dataset = dataset,
                                     .native = native,
                                     .poll = poll,
                                     .cursor = std::move(cursor),
                                     .last_updated = std::nullopt,
                                     .safety_polled = {},
                                     .stored_answers = {}});
    }

    Status ChooseDatasets() {
        Result<std::map<std::string, FollowCursor, std::less<>>> cursors =
            ReadFollowCursors(db_, family_);
        if (!cursors) {
            return Wrap("Error reading the follow cursors", cursors.error());
        }
        if (request_.run.tables == TableFamily::insights) {
            // The codes were chosen from the native catalogue by the command line.
            for (const std::string& code : request_.run.services) {
                const NativeDataset* native = FindNativeDataset(code);
                AddFollowed(code, NativeTableName(*native), InsightsDatasetCode(*native), nullptr,
                            native, FollowPollOf(native->endpoint), *cursors);
            }
            return kOk;
        }
        for (const std::string& service : request_.run.services) {
            for (const std::string& message : BmrsServices().at(service).messages) {
                // The walk names the record types without a dataset; one served by two services
                // is followed once.
                const InsightsDataset* dataset = FindInsightsDataset(message);
                if (dataset == nullptr || std::any_of(followed_.begin(), followed_.end(),
                                                      [dataset](const Followed& other) {
                                                          return other.dataset == dataset;
                                                      })) {
                    continue;
                }
                AddFollowed(service, message, InsightsDatasetCode(*dataset), dataset, nullptr,
                            FollowPollOf(dataset->endpoint), *cursors);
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
        for (const std::string& service : request_.run.services) {
            if (auto first = first_of_service.find(service); first != first_of_service.end()) {
                by_first_date[first->second].push_back(service);
            }
        }
        for (auto& [first, services] : by_first_date) {
            const sys_seconds began = Now();
            RunRequest walk = request_.run;
            walk.services = services;
            walk.first_date = first;
            walk.last_date = today;
            if (Status walked = WalkServiceDates(db_, walk, nullptr, saved_, responses_, stop_);
                !walked) {
                return walked;
            }
            for (Followed& followed_one : followed_) {
                if (first_of_service.at(followed_one.service) != first) {
                    continue;
                }
                Followed* followed = &followed_one;
                std::vector<ParsedResponse> none;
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
        Result<RawResponse> answer = SendWalkRequest(
            *client_,
            WalkRequest{.url = settings::kInsightsBaseUrl + target, .shown_as = "GET " + target},
            policy_, "metadata", stop_);
        Result<std::map<std::string, std::string, std::less<>>> latest =
            answer ? ReadMetadataLatest(answer->body.Joined())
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

    // The polls of one tick, at most -j at a time, each with its own transaction. A poll that
    // met a concurrent write is logged and asked again at the next tick; another failure stops
    // the others and is returned.
    Status PollSideBySide(const std::vector<std::pair<Followed*, PollKind>>& due) {
        return RunOnThreads(
            due.size(), static_cast<std::size_t>(request_.run.parallel), OnFailure::stop_others,
            stop_, [&](std::size_t i, std::stop_token stop) -> Status {
                Followed& followed = *due[i].first;
                Status polled = Poll(followed, due[i].second, stop);
                if (!polled && polled.error().kind() == ErrorKind::conflict &&
                    !stop.stop_requested()) {
                    log::Print(fmt::format("{}: {}; polled again next time", followed.record_type,
                                           polled.error().text()));
                    return kOk;
                }
                return polled;
            });
    }

    // One poll of a dataset: its requests, their rows and its cursor, stored in one transaction;
    // an event-time answer identical to the one the last stored poll stored is not written again.
    Status Poll(Followed& followed, PollKind kind, std::stop_token stop) {
        const sys_seconds now = Now();
        const std::string_view message = followed.record_type;
        const bool by_publication = followed.poll == FollowPoll::publication_time;
        std::vector<ParsedResponse> answers;
        std::map<std::string, std::size_t> answered;
        std::optional<sys_seconds> greatest_publish;
        std::optional<sys_seconds> newest_item;
        for (const WalkRequest& request : PollRequests(followed, now, kind)) {
            Result<RawResponse> answer = SendWalkRequest(*client_, request, policy_,
                                                         std::string(message), stop, &throttled_);
            if (!answer) {
                return Wrap(fmt::format("error extracting data for: {}", message), answer.error());
            }
            ++responses_.responses;
            const std::string body = answer->body.Joined();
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
            Result<ParsedResponse> parsed = followed.native != nullptr
                                                ? native_reader_.Read(std::move(answer).value())
                                                : reader_.Read(std::move(answer).value());
            if (!parsed) {
                if (parsed.error().kind() == ErrorKind::no_content) {
                    ++responses_.without_content;
                    continue;
                }
                return Wrap("error parsing data", parsed.error());
            }
            if (parsed->item_count == 0) {
                ++responses_.without_content;
            }
            answers.push_back(std::move(parsed).value());
        }
        if (kind == PollKind::safety || followed.poll != FollowPoll::settlement_runs) {
            followed.safety_polled = steady_clock::now();
        }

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
    static std::vector<WalkRequest> PollRequests(const Followed& followed, sys_seconds now,
                                                 PollKind kind) {
        const std::optional<sys_seconds> cursor =
            followed.cursor ? std::optional{followed.cursor->position} : std::nullopt;
        std::vector<WalkRequest> requests;
        if (followed.native != nullptr) {
            for (NativeRequest& request :
                 NativeFollowRequests(*followed.native, now, cursor, kind)) {
                requests.push_back(NativeWalkRequest(settings::kInsightsBaseUrl, std::move(request),
                                                     followed.record_type));
            }
            return requests;
        }
        for (InsightsRequest& request : FollowRequests(*followed.dataset, now, cursor, kind)) {
            requests.push_back(InsightsWalkRequest(settings::kInsightsBaseUrl, std::move(request),
                                                   followed.record_type));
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

    const FollowRequest& request_;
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
    // A 429 answer to one poll holds back the requests of every poll of the tick.
    SharedPause throttled_;
    std::vector<Followed> followed_;
};

}  // namespace

Status FollowCommand(const FollowRequest& request, const UpdateService& updates) {
    ClosingSummary summary;
    const steady_clock::time_point started = steady_clock::now();
    std::stop_source stopping;
    // Made before any thread starts, so that SIGINT and SIGTERM reach only this watch. The first
    // signal lets the write in hand finish; a second ends the process at once.
    const SignalWatch signals([&](int signal) {
        if (!stopping.request_stop()) {
            summary.Log();
            EndBySignal(signal);
        }
    });
    const VersionCheck version_check(updates);

    auto db = OpenStore(request.run.db, CreateFollowCursors);
    if (!db) {
        return db.error();
    }
    if (Status created = CreateRequestedNativeTables(**db, request.run); !created) {
        return Wrap("Error creating the Database tables", created.error());
    }

    summary.Begin(started);
    const Status followed =
        Follow(request, **db, stopping.get_token(), summary.Saved(), summary.Responses()).Run();
    summary.Log();
    return followed;
}

}  // namespace tarnwick
