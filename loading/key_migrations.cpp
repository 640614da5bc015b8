#include "loading/key_migrations.hpp"

#include <algorithm>

namespace tarnwick {

std::span<const KeyMigration> KeyMigrations() {
    static const KeyMigration kMigrations[] = {
        // A period has many disaggregated actions, told apart by their id.
        {"DISBSAD", {"settDate", "settlementPeriod"}, {"settDate", "settlementPeriod", "raw_id"}},
        // Trades of one start time and direction differ by their contract.
        {"SOSO",
         {"tradeType", "startTime", "date", "tradeDirection"},
         {"tradeType", "startTime", "date", "tradeDirection", "contractIdentification"}},
        // Several warnings can be published in one minute.
        {"SYSWARN", {"warningDateTime"}, {"warningDateTime", "warningText"}},
        // Two acceptances of one unit can cover the same minutes.
        {"BOALF",
         {"settlementDate", "settlementPeriod", "bmUnitID", "timeFrom", "timeTo"},
         {"settlementDate", "settlementPeriod", "bmUnitID", "timeFrom", "timeTo",
          "bidOfferAcceptanceNumber"}},
    };
    return kMigrations;
}

const KeyMigration* FindKeyMigration(std::string_view table) {
    std::span<const KeyMigration> migrations = KeyMigrations();
    auto found =
        std::find_if(migrations.begin(), migrations.end(),
                     [&](const KeyMigration& migration) { return migration.table == table; });
    return found == migrations.end() ? nullptr : &*found;
}

}  // namespace tarnwick
