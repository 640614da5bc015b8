/*
 * Checks RunDataRun, which drives a run through stages given as callbacks, and the summary line
 * printed for a run. Extract pushes raw responses into a bounded queue, parse turns each into a
 * ParsedResponse, save receives it, and the optional stored callback follows the save of an
 * answer's last part. The tests pass lambdas that note their calls in local vectors, which are
 * read after RunDataRun has returned. An error from a stage ends the run and comes back with a
 * prefix that names the stage.
 */
#include "pipeline/data_run.hpp"
#include "pipeline/run_summary.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// One item, named by the response's body so that the saving side can tell responses apart.
ParsedResponse OneRecord(const RawResponse& response) {
    // The service field only carries the body here; the tests that use it read it back or ignore
    // it.
    return ParsedResponse{.service = response.body.Joined(), .item_count = 1};
}

TEST(DataRun, EveryResponseIsParsedAndSavedInOrder) {
    std::vector<std::string> saved;
    DataRunStages stages{
        .extract =
            [](std::stop_token, BoundedQueue<RawResponse>& raw) {
                for (int i = 0; i < 25; ++i) {
                    // Push fails once the run is being stopped. A producer must return that
                    // failure and not try again, or the run could not end.
                    if (Status pushed = raw.Push(RawResponse{"FREQ", std::to_string(i)});
                        !pushed.ok()) {
                        return pushed;
                    }
                }
                return Status{};
            },
        .parse = [](const RawResponse& response, const PartSink&) -> Result<ParsedResponse> {
            return OneRecord(response);
        },
        .save =
            [&](ParsedResponse& parsed) {
                saved.push_back(parsed.service);
                return Status{};
            },
    };
    EXPECT_TRUE(RunDataRun(stages).ok());
    ASSERT_EQ(saved.size(), 25u);
    // The bodies are the numbers 0 to 24, so the count with the first and last value shows that
    // nothing was lost at either end.
    EXPECT_EQ(saved.front(), "0");
    EXPECT_EQ(saved.back(), "24");
}

// The parts of an answer reach the save before its last part, and only the last part is
// reported stored, with the answer's count; a read that fails after handing parts on ends the run,
// even with "no content", so that its parts are never committed.
TEST(DataRun, PartsAreSavedAsTheyComeAndOnlyAWholeAnswerIsReportedStored) {
    struct Case {
        std::string name;
        std::optional<ErrorKind> failure;  // how the read ends after its parts, if it fails
    };
    // The three cases hand on the same two parts and differ only in how the read ends. "No
    // content" is included because that kind of error is harmless when it is the whole answer, but
    // not after parts were handed on.
    for (const Case& c : std::vector<Case>{{"whole", std::nullopt},
                                           {"failed", ErrorKind::plain},
                                           {"no content", ErrorKind::no_content}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events;
        DataRunStages stages{
            .extract =
                [](std::stop_token, BoundedQueue<RawResponse>& raw) {
                    return raw.Push({"BOD", "body"});
                },
            .parse = [&](const RawResponse& response,
                         const PartSink& hand_on) -> Result<ParsedResponse> {
                for (int part = 0; part < 2; ++part) {
                    // Handing a part on can fail like Push does, and the parser then has to stop
                    // and return that error.
                    if (Status handed = hand_on({.service = response.service}); !handed) {
                        return handed.error();
                    }
                }
                if (c.failure) {
                    return Error("the third part is not JSON", *c.failure);
                }
                // The returned value is itself the last part. Its count of 3 is the one reported
                // for the whole answer; the parts handed on carry none.
                return ParsedResponse{.service = response.service, .item_count = 3};
            },
            .save =
                [&](ParsedResponse& parsed) {
                    // The parser does not set more_parts. It is true for what came through hand_on
                    // and false for the returned value, which lets a save know when an answer is
                    // complete.
                    events.push_back(parsed.more_parts ? "part" : "last");
                    return Status{};
                },
            .stored =
                [&](const ParsedResponse& stored) {
                    events.push_back(fmt::format("stored {}", stored.item_count));
                    return Status{};
                },
        };
        Status ran = RunDataRun(stages);
        if (c.failure) {
            ASSERT_FALSE(ran.ok());
            EXPECT_EQ(ran.error().text(), "error parsing data: the third part is not JSON");
            // No "last" may appear after a failed read, as that is the sign that an answer is
            // complete. How many parts were saved before the run ended is left unchecked.
            EXPECT_EQ(std::count(events.begin(), events.end(), "last"), 0);
        } else {
            ASSERT_TRUE(ran.ok()) << ran.error().text();
            EXPECT_EQ(events, (std::vector<std::string>{"part", "part", "last", "stored 3"}));
        }
    }
}

TEST(DataRun, EachStoredResponseIsReportedWithItsDateAfterItsSave) {
    using namespace std::chrono;
    const sys_days may1{2024y / May / 1};
    std::vector<std::string> events;
    DataRunStages stages{
        .extract =
            [&](std::stop_token, BoundedQueue<RawResponse>& raw) {
                for (const char* dataset : {"MELS", "MILS"}) {
                    // The tag names the dataset, its date and how many responses belong to that
                    // date, here 2. It has to travel from the raw response through parsing to the
                    // report, although the parser never touches it.
                    RawResponse response{"PHYBMDATA", dataset, {dataset, may1, 2}};
                    if (Status pushed = raw.Push(std::move(response)); !pushed.ok()) {
                        return pushed;
                    }
                }
                // This response has no tag and no content, so it tests the report with an empty
                // dataset and no date.
                return raw.Push(RawResponse{"FREQ", "none"});
            },
        .parse = [](const RawResponse& response, const PartSink&) -> Result<ParsedResponse> {
            if (response.body == "none") {
                return Error("No Content", ErrorKind::no_content);
            }
            return OneRecord(response);
        },
        .save =
            [&](ParsedResponse& parsed) {
                events.push_back("save " + std::to_string(parsed.item_count));
                return Status{};
            },
        .stored =
            [&](const ParsedResponse& response) {
                events.push_back("stored " + response.tag.dataset + " " +
                                 (response.tag.date
                                      ? std::to_string((*response.tag.date - may1).count())
                                      : "undated") +
                                 " of " + std::to_string(response.tag.of_date) + ": " +
                                 std::to_string(response.item_count));
                return Status{};
            },
    };

    EXPECT_TRUE(RunDataRun(stages).ok());

    // Each report stands directly after its own save and before the next one. The answer without
    // content is saved and reported as well, with a count of 0; its empty dataset name leaves two
    // spaces in the text.
    EXPECT_EQ(events, (std::vector<std::string>{"save 1", "stored MELS 0 of 2: 1", "save 1",
                                                "stored MILS 0 of 2: 1", "save 0",
                                                "stored  undated of 0: 0"}));
}

// A failing report gets the same prefix as a failing save, so callers see both as a loading error.
TEST(DataRun, AFailedReportEndsTheRunAsALoadingError) {
    DataRunStages stages{
        .extract =
            [](std::stop_token, BoundedQueue<RawResponse>& raw) {
                return raw.Push(RawResponse{"FREQ", "1"});
            },
        .parse = [](const RawResponse& response, const PartSink&) -> Result<ParsedResponse> {
            return OneRecord(response);
        },
        .save = [](ParsedResponse&) { return Status{}; },
        .stored = [](const ParsedResponse&) -> Status { return Error("server closed"); },
    };
    Status failed = RunDataRun(stages);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "error loading data to DB: server closed");
}

// Nothing is pushed, so parse and save have no work, and the run counts as a success. The stored
// callback is left out here, which the run accepts.
TEST(DataRun, EmptyRangeEndsWithoutError) {
    DataRunStages stages{
        .extract = [](std::stop_token, BoundedQueue<RawResponse>&) { return Status{}; },
        .parse = [](const RawResponse& response, const PartSink&) -> Result<ParsedResponse> {
            return OneRecord(response);
        },
        .save = [](ParsedResponse&) { return Status{}; },
    };
    EXPECT_TRUE(RunDataRun(stages).ok());
}

// Builds a run of two responses, of which the first has no content and the second has the given
// body; "bad" makes the parser fail. `saved_sizes` is captured by reference and must outlive the
// returned stages.
DataRunStages TwoResponses(const char* second, std::vector<std::size_t>& saved_sizes) {
    return DataRunStages{
        .extract =
            [second](std::stop_token, BoundedQueue<RawResponse>& raw) {
                for (const char* body : {"none", second}) {
                    if (Status pushed = raw.Push(RawResponse{"BOD", body}); !pushed.ok()) {
                        return pushed;
                    }
                }
                return Status{};
            },
        .parse = [](const RawResponse& response, const PartSink&) -> Result<ParsedResponse> {
            if (response.body == "none") {
                return Error("No Content", ErrorKind::no_content);
            }
            if (response.body == "bad") {
                return Error("XML syntax error on line 1: unexpected EOF");
            }
            return OneRecord(response);
        },
        .save =
            [&saved_sizes](ParsedResponse& parsed) {
                saved_sizes.push_back(parsed.item_count);
                return Status{};
            },
    };
}

TEST(DataRun, NoContentPassesOnWithoutRecordsAndTheRunGoesOn) {
    std::vector<std::size_t> saved_sizes;
    ResponseCounts counts;
    EXPECT_TRUE(RunDataRun(TwoResponses("BOD", saved_sizes), counts).ok());
    // The answer without content still reaches the save, with 0 records, and the second follows
    // it: the error kind no_content does not end a run.
    EXPECT_EQ(saved_sizes, (std::vector<std::size_t>{0, 1}));
    // Both responses are counted; without_content is a part of that number and not an addition to
    // it.
    EXPECT_EQ(counts.responses, 2u);
    EXPECT_EQ(counts.without_content, 1u);
}

TEST(RunSummary, NamesEveryTableAndTheResponses) {
    using namespace std::chrono_literals;
    // The total is the sum over the tables, as in 4 + 10 = 14 below. The time is rounded to a
    // tenth of a second: 3249 ms gives 3.2 and 61060 ms gives 61.1.
    EXPECT_EQ(FormatRunSummary({{"FREQ", 90}}, ResponseCounts{3, 0}, 3249ms),
              "saved 90 records (FREQ 90) from 3 responses, 0 without content, in 3.2 s");
    EXPECT_EQ(FormatRunSummary({{"BOALF", 4}, {"PN", 10}}, ResponseCounts{100, 4}, 61060ms),
              "saved 14 records (BOALF 4, PN 10) from 100 responses, 4 without content, in 61.1 s");
    EXPECT_EQ(FormatRunSummary({}, ResponseCounts{1, 1}, 0ms),
              "saved 0 records () from 1 responses, 1 without content, in 0.0 s");
}

// The first response passes as "no content"; the plain error of the second ends the run, so the
// kind of an error decides, not the mere fact that parsing failed.
TEST(DataRun, OtherParseErrorsEndTheRun) {
    std::vector<std::size_t> saved_sizes;
    Status err = RunDataRun(TwoResponses("bad", saved_sizes));
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(err.error().text(), "error parsing data: XML syntax error on line 1: unexpected EOF");
}

TEST(DataRun, FailingLoadWhileExtractionProducesEndsTheRunWithoutHanging) {
    // Atomic because the producer counts while other stages may be at work.
    std::atomic<int> produced = 0;
    DataRunStages stages{
        .extract =
            [&](std::stop_token, BoundedQueue<RawResponse>& raw) {
                // An endless producer: only the cancellation of the run can stop it.
                while (true) {
                    // The only way out of the loop. The stop token is ignored on purpose of the
                    // test, so a Push that kept waiting after the save failed would hang it.
                    if (Status pushed = raw.Push(RawResponse{"BOD", "x"}); !pushed.ok()) {
                        return pushed;
                    }
                    ++produced;
                }
            },
        .parse = [](const RawResponse& response, const PartSink&) -> Result<ParsedResponse> {
            return OneRecord(response);
        },
        .save =
            [](ParsedResponse&) {
                return Status{Error("duplicate key value violates unique constraint")};
            },
    };
    Status err = RunDataRun(stages);
    ASSERT_FALSE(err.ok());
    // Extraction also ends with an error here, the one from Push, but the run reports the save's
    // error, which was the cause.
    EXPECT_EQ(err.error().text(),
              "error loading data to DB: duplicate key value violates unique constraint");
    EXPECT_GT(produced.load(), 0);
}

TEST(DataRun, FailingExtractionReleasesTheOtherStages) {
    DataRunStages stages{
        .extract =
            [](std::stop_token, BoundedQueue<RawResponse>& raw) {
                (void)raw.Push(RawResponse{"BOD", "x"});
                // The stage fails after one response is already queued. The run must still return,
                // which means that the parsing and saving sides do not wait for more input.
                return Status{
                    Error("error extracting data for: BOD: error status was 403 instead of 200")};
            },
        .parse = [](const RawResponse& response, const PartSink&) -> Result<ParsedResponse> {
            return OneRecord(response);
        },
        .save = [](ParsedResponse&) { return Status{}; },
    };
    Status err = RunDataRun(stages);
    ASSERT_FALSE(err.ok());
    // The run puts its own prefix before the complete text of the stage, so the service and the
    // status code stay readable.
    EXPECT_EQ(err.error().text(),
              "error extracting data from ELEXON: error extracting data for: BOD: error status was "
              "403 instead of 200");
}

}  // namespace
}  // namespace tarnwick
