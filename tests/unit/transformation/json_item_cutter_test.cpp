/*
 * Checks that JsonItemCutter parts a JSON body into batches of items and a remainder with an
 * emptied array, with the same result wherever the pieces of the body end. CutInChunks drives it:
 * it feeds the pieces, empties the batch each time the cutter stops because it is full, quits at
 * any other stop, and then collects the last batch and the remainder. The tests run tables of
 * bodies through it at several chunk sizes, down to single bytes.
 */
#include "transformation/json_item_cutter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

using Stop = JsonItemCutter::Stop;

// What one run over a body gives. A full batch is not recorded as a stop, so stop stays none when
// the body was cut to its end.
struct Cut {
    std::vector<std::string> batches;
    std::string remains;
    Stop stop = Stop::none;
    char stop_character = 0;
};

// The closed batch ends in kBatchPadding bytes that are not part of the JSON, so they are left
// off. The text is copied before ClearBatch, so that the view is not read once the batch is gone.
std::string TakeBatch(JsonItemCutter& cutter) {
    const std::string_view batch = cutter.CloseBatch();
    std::string text(batch.substr(0, batch.size() - kBatchPadding));
    cutter.ClearBatch();
    return text;
}

// The body handed to the cutter `chunk` bytes at a time, as the pieces of a body come.
Cut CutInChunks(std::string_view body, std::size_t chunk, std::size_t batch_bytes) {
    JsonItemCutter cutter(batch_bytes);
    Cut cut;
    // The break below leaves only the inner loop; the test of cut.stop here is what ends the
    // feeding of further pieces.
    for (std::size_t at = 0; at < body.size() && cut.stop == Stop::none; at += chunk) {
        std::string_view piece = body.substr(at, chunk);
        while (!piece.empty()) {
            // Cut returns how many bytes it used, which can be fewer than it was given when it
            // stops. The rest of the piece goes in again once the full batch has been taken.
            piece.remove_prefix(cutter.Cut(piece));
            if (cutter.stop() == Stop::batch_full) {
                cut.batches.push_back(TakeBatch(cutter));
            } else if (cutter.stop() != Stop::none) {
                cut.stop = cutter.stop();
                cut.stop_character = cutter.stop_character();
                break;
            }
        }
    }
    // Collects items of a batch that never filled or that came before a stop. Without the test, an
    // empty array would add a batch with no items.
    if (cutter.BatchItems() > 0) {
        cut.batches.push_back(TakeBatch(cutter));
    }
    cut.remains = cutter.remains();
    return cut;
}

TEST(JsonItemCutter, CutsTheItemsOutWhereverThePiecesOfTheBodyEnd) {
    struct Case {
        const char* what;
        std::string body;
        std::size_t batch_bytes;
        std::vector<std::string> batches;
        std::string remains;
    };
    // Spaces around the items are dropped, while those outside the array stay in the remainder.
    // Only a plainly written "data" key at the top level opens the array: the escaped spelling and
    // the nested key leave the body whole. With a limit of 8, each item of 7 bytes gets a batch to
    // itself.
    const std::vector<Case> cases = {
        {"an envelope whose other members look like items",
         R"({"metadata":{"note":"a [ \"data\": [ } {","data":[{"x":1}]},)"
         R"( "data" : [ {"a":"}]{\"\\","b":[{"c":1}]} ,{"d":null}],"tail":"x"})",
         1 << 20,
         {R"([{"a":"}]{\"\\","b":[{"c":1}]},{"d":null}])"},
         R"({"metadata":{"note":"a [ \"data\": [ } {","data":[{"x":1}]}, "data" : [],"tail":"x"})"},
        {"a bare array",
         "[ {\"a\":1} ,\n {\"b\":[2]} ]",
         1 << 20,
         {R"([{"a":1},{"b":[2]}])"},
         "[]"},
        {"an empty array", R"({"data":[ ]})", 1 << 20, {}, R"({"data":[]})"},
        {"batches that fill",
         R"({"data":[{"a":1},{"b":2},{"c":3}]})",
         8,
         {R"([{"a":1}])", R"([{"b":2}])", R"([{"c":3}])"},
         R"({"data":[]})"},
        {"a data key written with escapes",
         R"({"d\u0061ta":[{"a":1}]})",
         1 << 20,
         {},
         R"({"d\u0061ta":[{"a":1}]})"},
        {"a data key within a member",
         R"({"x":{"data":[{"a":1}]}})",
         1 << 20,
         {},
         R"({"x":{"data":[{"a":1}]}})"},
        {"a string valued data", R"({"data":"[{}]"})", 1 << 20, {}, R"({"data":"[{}]"})"},
    };
    for (const Case& c : cases) {
        // Chunks of one byte split every key, escape and item at each possible place; the last
        // size hands over the body in one piece.
        for (const std::size_t chunk :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, c.body.size()}) {
            const Cut cut = CutInChunks(c.body, chunk, c.batch_bytes);
            EXPECT_EQ(cut.stop, Stop::none) << c.what << ", chunks of " << chunk;
            EXPECT_EQ(cut.batches, c.batches) << c.what << ", chunks of " << chunk;
            EXPECT_EQ(cut.remains, c.remains) << c.what << ", chunks of " << chunk;
        }
    }
}

TEST(JsonItemCutter, StopsAtAnItemThatIsNoObjectAndAtWhatIsOutOfPlace) {
    struct Case {
        std::string body;
        Stop stop;
        char stop_character;
        std::vector<std::string> batches;  // the items cut before the stop
    };
    // A wrong character where the first item should start is not_an_object, even a comma. A
    // closing bracket after a comma, or a second object without a comma before it, is
    // out_of_place. Items already cut still come out as a closed batch.
    const std::vector<Case> cases = {
        {R"([{"a":1}, 7])", Stop::not_an_object, '7', {R"([{"a":1}])"}},
        {R"({"data":[[1]]})", Stop::not_an_object, '[', {}},
        {R"([,{"a":1}])", Stop::not_an_object, ',', {}},
        {R"([{"a":1} {"b":2}])", Stop::out_of_place, '{', {R"([{"a":1}])"}},
        {R"([{"a":1},])", Stop::out_of_place, ']', {R"([{"a":1}])"}},
    };
    for (const Case& c : cases) {
        for (const std::size_t chunk : {std::size_t{1}, c.body.size()}) {
            const Cut cut = CutInChunks(c.body, chunk, 1 << 20);
            EXPECT_EQ(cut.stop, c.stop) << c.body;
            EXPECT_EQ(cut.stop_character, c.stop_character) << c.body;
            EXPECT_EQ(cut.batches, c.batches) << c.body;
        }
    }
}

}  // namespace
}  // namespace tarnwick
