/*
 * Streams the body of one answer through InsightsItems, which gathers each item's scalars by slot
 * and hands them to ItemRows when the item ends; the merged rows are then taken out and, if the
 * response asks for it, narrowed to one settlement date. Plans are made on first use and shared by
 * later reads. Two separate locks guard the plans and the record of what has been named, so a read
 * that is writing a notice does not hold up one that is looking for its plan.
 */
#include "transformation/insights_reader.hpp"

#include <fmt/format.h>

#include <vector>

#include "platform/console_text.hpp"
#include "transformation/insights_item_rows.hpp"
#include "transformation/insights_kept_date.hpp"
#include "transformation/insights_reading_notices.hpp"
#include "transformation/json_item_frames.hpp"
#include "transformation/notice_line.hpp"

namespace tarnwick {
namespace {

// The values of each item's fields that its dataset's plan reads, made into rows at its end.
class InsightsItems final : public JsonItemFrames {
  public:
    InsightsItems(const InsightsPlan& plan, std::string_view message, const ReadingNotices& notices)
        : JsonItemFrames(fmt::format("Insights dataset {}", message)),
          plan_(plan),
          values_(plan.slots.size()),
          merger_(*plan.layout, plan.mapping->pivot.has_value()),
          rows_(plan, notices, merger_) {}

    PackedRows TakeRows() && { return std::move(merger_).TakeRows(); }

  private:
    // Only the shapes are reset, to save clearing the texts, so a text may be left from an earlier
    // item and means nothing while its shape is none. A missing field thus looks the same as one
    // sent as null.
    void StartItem() override {
        for (ItemValue& value : values_) {
            value.shape = JsonShape::none;
        }
        slot_ = -1;
    }

    bool ItemKey(std::string& key, std::size_t depth) override {
        // Keys of nested objects leave slot_ alone, so a nested key that shares a mapped field's
        // name is not taken for it.
        if (depth == 0) {
            slot_ = plan_.SlotOf(key);
        }
        return true;
    }

    bool ItemScalar(JsonShape shape, std::string& text, std::size_t depth) override {
        if (depth > 0 || slot_ < 0) {
            return true;
        }
        ItemValue& value = values_[static_cast<std::size_t>(slot_)];
        value.shape = shape;
        if (shape == JsonShape::boolean) {
            // Members read the legacy text of a value, in which true and false are single letters.
            value.text = text == "true" ? "T" : "F";
        } else if (shape == JsonShape::none) {
            value.text.clear();
        } else {
            value.text = std::move(text);
        }
        return true;
    }

    // A field read as a scalar whose value is an object or an array fails; any other is skipped.
    bool ItemOpen(JsonShape shape, std::size_t depth) override {
        if (depth == 0 && slot_ >= 0) {
            return FailItem(fmt::format("field \"{}\" is {}",
                                        plan_.slots[static_cast<std::size_t>(slot_)].field,
                                        DescribeShape(shape)));
        }
        return true;
    }

    bool ItemClose(std::size_t) override { return true; }

    bool FinishItem() override {
        // The first item that cannot be stored ends the whole answer, not just that item.
        if (Status added = rows_.Add(values_); !added) {
            return FailItem(added.error().text());
        }
        return true;
    }

    const InsightsPlan& plan_;
    std::vector<ItemValue> values_;  // by slot, of the item being read
    int slot_ = -1;                  // the slot of the item field whose value comes next, or -1
    // Must stay declared before rows_: members are initialised in this order, and rows_ is built
    // with merger_ to put its rows in.
    RowMerger merger_;
    ItemRows rows_;
};

}  // namespace

Result<const InsightsPlan*> InsightsReader::PlanOf(std::string_view message) {
    // The lock is held while a plan is made, so two reads that meet a new dataset together make it
    // once. A failure is not remembered, and the next answer of that dataset tries again.
    std::lock_guard lock(plans_lock_);
    auto found = plans_.find(message);
    if (found == plans_.end()) {
        Result<InsightsPlan> made = MakeInsightsPlan(message);
        if (!made) {
            return made.error();
        }
        found = plans_.emplace(std::string(message), std::move(made).value()).first;
    }
    return &found->second;
}

Result<ParsedResponse> InsightsReader::Read(RawResponse response) {
    // Refers into `response`, whose body alone is moved away below, so the name stays valid for
    // the notices and errors that follow.
    const std::string& message = response.tag.dataset;
    Result<const InsightsPlan*> planned = PlanOf(message);
    if (!planned) {
        return Error(fmt::format("Insights dataset {}: {}", message, planned.error().text()));
    }
    const InsightsPlan& plan = **planned;
    // The callbacks capture this call's `message` by reference and must not be kept beyond it.
    const ReadingNotices notices{
        [&](const std::string& category) { NameDroppedCategory(message, category); },
        [&](std::string_view field, const std::string& sent, const std::string& stored) {
            NameRoundedNumber(message, field, sent, stored);
        },
        [&](std::string_view what) { NameUnreadableSpan(message, what); }};
    InsightsItems items(plan, message, notices);
    if (Status parsed = items.Parse(std::move(response.body)); !parsed) {
        return parsed.error();
    }
    LayoutRows read{plan.layout, std::move(items).TakeRows()};
    if (response.kept_date) {
        if (Status kept =
                KeepSettlementDate(message, plan.kept_date_member, *response.kept_date, read);
            !kept) {
            return kept.error();
        }
    }
    // Counted before `read` is moved from. It is the number of rows left after merging and date
    // keeping, not of the items sent.
    const std::size_t count = read.rows.size();
    ParsedResponse made{.service = response.service, .item_count = count};
    made.rows.push_back(std::move(read));
    return made;
}

InsightsReader::~InsightsReader() {
    // The total is known only now. No lock is taken, so no read may still be running when the
    // reader is destroyed.
    if (categories_left_unnamed_ > 0) {
        Notify(fmt::format("and {} more categories without a column: their values are not stored",
                           categories_left_unnamed_));
    }
}

void InsightsReader::Notify(std::string_view line) {
    WriteNoticeLine(*notices_, line);
}

void InsightsReader::NameDroppedCategory(std::string_view message, const std::string& category) {
    std::lock_guard lock(named_lock_);
    // The set also takes in categories past the limit, so that each is counted once however often
    // it comes. With 23 different ones, 20 are named and the closing line says 3 more. The dataset
    // is not part of the entry: a category dropped from two datasets is named with the first.
    if (!named_.insert(category).second) {
        return;
    }
    if (named_.size() > kMostCategoriesNamed) {
        ++categories_left_unnamed_;
        return;
    }
    Notify(fmt::format("{} {} has no column: its values are not stored", message,
                       ShortenedForConsole(category, kCategoryNameCharacters)));
}

void InsightsReader::NameUnreadableSpan(std::string_view message, std::string_view what) {
    std::lock_guard lock(named_lock_);
    // Only the dataset is remembered, so a later item with a different reason is not named either.
    if (unreadable_spans_.insert(std::string(message)).second) {
        Notify(fmt::format("{} {} (named once a run)", message, what));
    }
}

void InsightsReader::NameRoundedNumber(std::string_view message, std::string_view field,
                                       const std::string& sent, const std::string& stored) {
    std::lock_guard lock(named_lock_);
    // The set's insert both tests and records under one lock, so two reads that round the same
    // field at once give one notice.
    if (rounded_.insert(fmt::format("{} {}", message, field)).second) {
        Notify(fmt::format("{} {} {} is not a whole number: stored as {}", message, field, sent,
                           stored));
    }
}

}  // namespace tarnwick
