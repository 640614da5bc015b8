/*
 * Turns the command-line arguments into a connection string, opens a session with it and runs one
 * statement before handing the session over.
 */
#include "loading/db/connect.hpp"

#include <fmt/format.h>

#include "loading/db/conn_string.hpp"

namespace tarnwick {

std::string BuildConnectionString(const CliArgs& args) {
    // Quoting keeps a password such as "two words" one value; bare, it would end at the space.
    return fmt::format(
        "host={} user={} password={} dbname={} port={} sslmode=disable TimeZone=Europe/London",
        QuoteConnValue(args.DbHost), QuoteConnValue(args.DbUser), QuoteConnValue(args.DbPassword),
        QuoteConnValue(args.DbName), args.DbPort);
}

Result<std::unique_ptr<DbSession>> ConnectToDb(CliArgs cliArgs, SessionOptions options) {
    std::string dbUrl = BuildConnectionString(cliArgs);
    Result<std::unique_ptr<DbSession>> session = DbSession::Open(dbUrl, std::move(options));
    if (!session) {
        return Wrap("failed to connect to db error", session.error());
    }
    // The returned time is not used; only the success of the statement counts.
    if (Result<PgResult> now = (*session)->Exec("SELECT NOW()"); !now) {
        return now.error();
    }
    return session;
}

}  // namespace tarnwick
