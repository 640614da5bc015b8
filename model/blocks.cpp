/*
 * Joins groups of members into record layouts and supplies three groups that several layouts
 * share. A caller lists the groups in the order wanted, and ComposeLayout keeps that order without
 * sorting members or dropping repeats. None of the MetaData members is a key, so a layout's key
 * comes from its other groups.
 */
#include "model/layout_builder.hpp"

namespace tarnwick {

using enum ValueKind;

Layout ComposeLayout(std::string_view name, std::string_view table,
                     std::initializer_list<std::vector<Member>> parts) {
    Layout layout{name, table, {}};
    for (const std::vector<Member>& part : parts) {
        // The elements of an initializer_list are const, so the members are copied here and cannot
        // be moved.
        layout.members.insert(layout.members.end(), part.begin(), part.end());
    }
    return layout;
}

std::vector<Member> MetaData() {
    return {
        RenamedField("ID", "ID", "id", identity, kNotKey),
        RenamedField("CreatedOn", "CreatedOn", "created_on", instant, kNotKey),
        RenamedField("UpdatedOn", "UpdatedOn", "updated_on", instant, kNotKey),
        RenamedField("RecordType", "recordType", "RecordType", text, kNotKey),
    };
}

std::vector<Member> BmUnitBasedModel() {
    return {
        Field("SettlementDate", "settlementDate", elexon_date, kKey),
        Field("SettlementPeriod", "settlementPeriod", uint8, kKey),
        Field("BmUnitID", "bmUnitID", text, kKey),
        Field("BMUnitType", "bMUnitType", text, kNotKey),
        Field("LeadPartyName", "leadPartyName", text, kNotKey),
        Field("NgcBMUnitName", "ngcBMUnitName", text, kNotKey),
        Field("ActiveFlag", "activeFlag", text, kNotKey),
    };
}

std::vector<Member> TimeToTimeFromModel() {
    return {
        Field("TimeFrom", "timeFrom", elexon_time, kKey),
        Field("TimeTo", "timeTo", elexon_time, kKey),
    };
}

}  // namespace tarnwick
