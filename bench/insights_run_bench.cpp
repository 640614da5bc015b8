// Figures of a whole Insights data run of the built program, for scripts/bench: a BOD day of
// about 100,000 items stored end to end (items per second against COPY of the same rows, and
// against the server's upsert floor for them: COPY into a staging table, then one INSERT ...
// SELECT ... ON CONFLICT DO UPDATE into an empty table of the same shape, both made in the same
// database right after), the program's own CPU per 1,000 items (less a run of a day of 48 items),
// that CPU split between the reader and the writer (the same day read and written in this
// process), and its peak memory against the response body.
//
// The program runs on a pseudo-terminal against a fake Insights API on the port of its built-in
// address and a database of its own on the server the PG* variables name. The tables are made by
// a run of an earlier day first, so the measured runs do the work of a nightly load. With the
// argument "serve" the program only answers as the fake until it is interrupted (Ctrl-C or
// SIGTERM), for runs of the program under a profiler.

#include <fmt/format.h>
#include <signal.h>
#include <sys/resource.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/insights_bod_day.hpp"
#include "loading/column_values.hpp"
#include "loading/pq_handles.hpp"
#include "loading/record_saving.hpp"
#include "loading/table_creation.hpp"
#include "loading/upsert.hpp"
#include "model/registry.hpp"
#include "model/time/date_text.hpp"
#include "settings/settings.hpp"
#include "tests/pty_process.hpp"
#include "tests/support/fakes/fake_insights_api.hpp"
#include "tests/support/fakes/fake_update_service.hpp"
#include "tests/support/test_database.hpp"
#include "transformation/insights_reader.hpp"

namespace tarnwick::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using bench::BodDayShape;

constexpr sys_days kFullDay = 2024y / May / 1;
constexpr sys_days kSmallDay = 2024y / April / 30;
constexpr sys_days kTablesDay = 2024y / April / 29;
constexpr BodDayShape kSmallShape{1, 1};  // one unit's offer: 48 items
constexpr int kRepeats = 3;

// The value of `name` in a request target, or "" when it has none.
std::string QueryValue(std::string_view target, std::string_view name) {
    const std::string key = fmt::format("{}=", name);
    for (std::size_t at = target.find('?'); at != std::string_view::npos;
         at = target.find('&', at)) {
        ++at;
        if (target.substr(at, key.size()) == key) {
            const std::size_t end = target.find('&', at);
            return std::string(target.substr(at + key.size(), end - at - key.size()));
        }
    }
    return {};
}

// The BOD answers of the fake: the full day for kFullDay, a day of one unit's offer otherwise.
// Each body is made once, before it is first needed where possible, so that the runs measured
// do not wait on the fake making it.
class BodAnswers {
  public:
    BodAnswers() {
        Body(
            fmt::format("/datasets/BOD?from={0}&to={0}&settlementPeriodFrom=1&"
                        "settlementPeriodTo=50&format=json",
                        DateText(kFullDay)));
    }

    InsightsAnswer Answer(const InsightsCall& call) {
        if (call.path != "/datasets/BOD" && call.path != "/datasets/BOD/stream") {
            return InsightsAnswer{404, "{}", {}};
        }
        return InsightsAnswer{200, *Body(call.target), {}};
    }

    // The items and body size of the full day's answer.
    int FullItems() const { return bench::BodDayItems(kFullDay, 1, 50); }
    std::size_t FullBodyBytes() { return FullBody().size(); }
    const std::string& FullBody() {
        return *Body(
            fmt::format("/datasets/BOD?from={0}&to={0}&settlementPeriodFrom=1&"
                        "settlementPeriodTo=50&format=json",
                        DateText(kFullDay)));
    }

  private:
    std::shared_ptr<const std::string> Body(const std::string& target) {
        std::lock_guard guard(lock_);
        auto& body = bodies_[target];
        if (!body) {
            const std::string date = QueryValue(target, "from").substr(0, 10);
            const std::string first = QueryValue(target, "settlementPeriodFrom");
            const std::string last = QueryValue(target, "settlementPeriodTo");
            const sys_days day = date == DateText(kFullDay)    ? kFullDay
                                 : date == DateText(kSmallDay) ? kSmallDay
                                                               : kTablesDay;
            std::string made = bench::BodDayBody(day, first.empty() ? 1 : std::stoi(first),
                                                 last.empty() ? 50 : std::stoi(last),
                                                 day == kFullDay ? BodDayShape{} : kSmallShape);
            // The stream answers the items as a bare array.
            if (target.starts_with("/datasets/BOD/stream")) {
                made = made.substr(made.find('['), made.rfind(']') - made.find('[') + 1);
            }
            body = std::make_shared<const std::string>(std::move(made));
        }
        return body;
    }

    std::mutex lock_;
    std::map<std::string, std::shared_ptr<const std::string>> bodies_;
};

struct RunFigures {
    double wall_seconds = 0;  // from the password typed to the program's end
    double cpu_seconds = 0;   // user and system time of the program
    double peak_mebibytes = 0;
};

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// One Insights BOD run of the built program for `day`; nothing when it did not end well.
// With `tables` "insights", into the native table insights.bod.
std::optional<RunFigures> Run(const TestDatabase& database, sys_days day,
                              const std::string& tables = "legacy") {
    const PgServer& server = database.server();
    PtyProcess program(TarnwickProgram(),
                       {"run", "--source", "insights", "--tables", tables, "-s", "BOD", "-f",
                        DateText(day), "-t", DateText(day), "-N", database.name(), "-H",
                        server.host, "-U", server.user, "-P", server.port},
                       PtyProcess::Options{true, {}});
    if (!WaitForPasswordPrompt(program)) {
        std::fprintf(stderr, "no password prompt:\n%s%s\n", program.Console().Output().c_str(),
                     program.StandardError().c_str());
        return std::nullopt;
    }
    const auto started = steady_clock::now();
    program.Console().Type(server.password + "\r");
    const std::optional<int> status = program.Wait(30min);
    const duration<double> wall = steady_clock::now() - started;
    if (status != 0) {
        std::fprintf(stderr, "the BOD run of %s failed:\n%s\n", DateText(day).c_str(),
                     program.StandardError().c_str());
        return std::nullopt;
    }
    const rusage& usage = program.Usage();
    return RunFigures{wall.count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
                      static_cast<double>(program.PeakResidentKib()) / 1024};
}

// The rows of "BOD" as COPY's text, and the columns they fill (all but "id").
struct CopyRows {
    std::string columns;
    std::string data;
    int rows = 0;
};

// The stored rows, or only the last `last` of them in the order they were stored.
std::optional<CopyRows> StoredRows(TestDatabase& database, PGconn* conn,
                                   std::optional<int> last = std::nullopt) {
    CopyRows stored;
    for (const auto& row :
         database.Query("SELECT quote_ident(column_name) FROM information_schema.columns WHERE "
                        "table_name = 'BOD' AND column_name <> 'id' ORDER BY ordinal_position")) {
        stored.columns += (stored.columns.empty() ? "" : ",") + row[0];
    }
    const std::string from =
        last ? fmt::format("(SELECT * FROM \"BOD\" ORDER BY id DESC LIMIT {}) AS day", *last)
             : std::string("\"BOD\"");
    const std::string copy =
        fmt::format("COPY (SELECT {} FROM {}) TO STDOUT", stored.columns, from);
    PgResultPtr started(PQexec(conn, copy.c_str()));
    if (PQresultStatus(started.get()) != PGRES_COPY_OUT) {
        std::fprintf(stderr, "COPY TO failed: %s\n", PQerrorMessage(conn));
        return std::nullopt;
    }
    char* line = nullptr;
    int length = 0;
    while ((length = PQgetCopyData(conn, &line, 0)) > 0) {
        stored.data.append(line, static_cast<std::size_t>(length));
        ++stored.rows;
        PQfreemem(line);
    }
    while (PgResultPtr(PQgetResult(conn))) {
    }
    return stored;
}

// The least time of kRepeats COPYs of the stored rows into an empty table of the same shape.
std::optional<double> LeastCopySeconds(TestDatabase& database) {
    PgConnPtr conn(PQconnectdb(database.LibpqConnString().c_str()));
    const std::optional<CopyRows> stored = StoredRows(database, conn.get());
    if (!stored) {
        return std::nullopt;
    }
    database.Query("CREATE TABLE \"BOD_COPY\" (LIKE \"BOD\" INCLUDING ALL)");
    const std::string copy = fmt::format("COPY \"BOD_COPY\" ({}) FROM STDIN", stored->columns);
    std::optional<double> least;
    for (int i = 0; i < kRepeats; ++i) {
        database.Query("TRUNCATE \"BOD_COPY\"");
        const auto started = steady_clock::now();
        PgResultPtr begun(PQexec(conn.get(), copy.c_str()));
        const bool sent = PQresultStatus(begun.get()) == PGRES_COPY_IN &&
                          PQputCopyData(conn.get(), stored->data.data(),
                                        static_cast<int>(stored->data.size())) == 1 &&
                          PQputCopyEnd(conn.get(), nullptr) == 1;
        PgResultPtr ended(PQgetResult(conn.get()));
        const duration<double> took = steady_clock::now() - started;
        if (!sent || PQresultStatus(ended.get()) != PGRES_COMMAND_OK) {
            std::fprintf(stderr, "COPY FROM failed: %s\n", PQerrorMessage(conn.get()));
            return std::nullopt;
        }
        while (PgResultPtr(PQgetResult(conn.get()))) {
        }
        least = std::min(least.value_or(took.count()), took.count());
    }
    return least;
}

// Sends `data` to a COPY ... FROM STDIN already begun; false when the server refused it.
bool CopyIn(PGconn* conn, const std::string& copy, const std::string& data) {
    PgResultPtr begun(PQexec(conn, copy.c_str()));
    const bool sent = PQresultStatus(begun.get()) == PGRES_COPY_IN &&
                      PQputCopyData(conn, data.data(), static_cast<int>(data.size())) == 1 &&
                      PQputCopyEnd(conn, nullptr) == 1;
    PgResultPtr ended(PQgetResult(conn));
    const bool copied = sent && PQresultStatus(ended.get()) == PGRES_COMMAND_OK;
    while (PgResultPtr(PQgetResult(conn))) {
    }
    return copied;
}

// The CPU time of the server processes that serve the database, when the server runs on this
// machine (0 otherwise): what the statements cost the server, whatever else shares its cores.
double ServerCpuSeconds(TestDatabase& database) {
    double seconds = 0;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& row : database.Query(
             "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
             "pg_backend_pid()")) {
        std::ifstream stat("/proc/" + row[0] + "/stat");
        std::string line;
        std::getline(stat, line);
        // The fields after the command's closing parenthesis; utime and stime are the 12th and
        // 13th of them.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        double utime = 0;
        double stime = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i == 12) {
                utime = std::stod(field);
            } else if (i == 13) {
                stime = std::stod(field);
            }
        }
        seconds += (utime + stime) / ticks;
    }
    return seconds;
}

// The least time of kRepeats upserts of the full day's rows the server's own way: COPY into a
// staging table, then one INSERT ... SELECT ... ON CONFLICT DO UPDATE (the program's clause)
// into an empty table of the program's shape.
struct FloorFigures {
    double seconds = 0;
    double server_cpu_seconds = 0;
};

std::optional<FloorFigures> LeastUpsertFloor(TestDatabase& database, int rows) {
    PgConnPtr conn(PQconnectdb(database.LibpqConnString().c_str()));
    const std::optional<CopyRows> stored = StoredRows(database, conn.get(), rows);
    if (!stored || stored->rows != rows) {
        return std::nullopt;
    }
    database.Query("CREATE TABLE \"BOD_FLOOR\" (LIKE \"BOD\" INCLUDING ALL)");
    const std::string staging = fmt::format(
        "CREATE TEMP TABLE bod_staging AS SELECT {} FROM \"BOD\" WITH NO DATA", stored->columns);
    PgResultPtr created(PQexec(conn.get(), staging.c_str()));
    const std::string copy = fmt::format("COPY bod_staging ({}) FROM STDIN", stored->columns);
    Layout floor = *FindLayout("BOD");
    floor.table = "BOD_FLOOR";
    const std::string upsert =
        fmt::format("INSERT INTO \"BOD_FLOOR\" ({0}) SELECT {0} FROM bod_staging{1}",
                    stored->columns, ConflictClause(floor));
    std::optional<FloorFigures> least;
    for (int i = 0; i < kRepeats; ++i) {
        database.Query("TRUNCATE \"BOD_FLOOR\"");
        PgResultPtr emptied(PQexec(conn.get(), "TRUNCATE bod_staging"));
        const double server_before = ServerCpuSeconds(database);
        const auto started = steady_clock::now();
        PgResultPtr begun(PQexec(conn.get(), "BEGIN"));
        const bool copied = CopyIn(conn.get(), copy, stored->data);
        PgResultPtr upserted(PQexec(conn.get(), upsert.c_str()));
        PgResultPtr committed(PQexec(conn.get(), "COMMIT"));
        const duration<double> took = steady_clock::now() - started;
        if (!copied || PQresultStatus(upserted.get()) != PGRES_COMMAND_OK ||
            std::string_view(PQcmdTuples(upserted.get())) != std::to_string(rows)) {
            std::fprintf(stderr, "the upsert floor failed: %s%s\n", PQerrorMessage(conn.get()),
                         PQresultErrorMessage(upserted.get()));
            return std::nullopt;
        }
        const FloorFigures figures{took.count(), ServerCpuSeconds(database) - server_before};
        if (!least) {
            least = figures;
        }
        least->seconds = std::min(least->seconds, figures.seconds);
        least->server_cpu_seconds = std::min(least->server_cpu_seconds, figures.server_cpu_seconds);
    }
    return least;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// The CPU of reading the full day's answer into rows, and of writing those rows into an empty
// table, each the least of kRepeats, in this process (whose fakes are idle meanwhile); and the
// wall time and server CPU of that write beside a write of the same rows as statements of 1,000
// rows of values.
struct StepCpu {
    double read_seconds = 0;
    double write_seconds = 0;
    double write_wall_seconds = 0;
    double values_wall_seconds = 0;
    double write_server_cpu_seconds = 0;
    double values_server_cpu_seconds = 0;
};

// The rows written in one transaction as statements of kMaxRowsPerInsert rows of values, each
// sent before the next is made, in the order given.
Status WriteAsValues(DbSession& db, const Layout& layout, const PackedRows& rows) {
    Result<Transaction> transaction = db.Begin();
    if (!transaction) {
        return transaction.error();
    }
    const auto now = system_clock::now();
    Row row;
    for (std::size_t start = 0; start < rows.size(); start += kMaxRowsPerInsert) {
        const std::size_t count = std::min(rows.size() - start, kMaxRowsPerInsert);
        SqlParams params;
        for (std::size_t i = start; i < start + count; ++i) {
            rows.Get(i, row);
            for (std::size_t member = 0; member < layout.members.size(); ++member) {
                if (IsWritten(layout.members[member])) {
                    AddColumnParam(params, row.values[member], now);
                }
            }
        }
        if (Status sent = transaction->Send(UpsertStatement(layout, count), std::move(params));
            !sent) {
            return sent;
        }
    }
    return transaction->Commit();
}

std::optional<StepCpu> LeastStepCpu(const PgServer& server, const std::string& body,
                                    int expected_items) {
    std::optional<StepCpu> least;
    std::ostringstream notices;
    InsightsReader reader(notices);
    for (int i = 0; i < kRepeats; ++i) {
        TestDatabase database(server);
        SessionOptions quiet;  // every statement of a few thousand rows may be slow here
        quiet.log_sink = [](std::string_view) {};
        Result<std::unique_ptr<DbSession>> db = DbSession::Open(database.Options(), quiet);
        const Layout* layout = FindLayout("BOD");
        if (!db || !CreateRawTables(**db, std::span(layout, 1))) {
            std::fprintf(stderr, "no table for the written rows\n");
            return std::nullopt;
        }
        const double before = ProcessCpuSeconds();
        Result<ParsedResponse> parsed = reader.Read(RawResponse{"BOD", body, {"BOD"}});
        const double read = ProcessCpuSeconds();
        if (!parsed || static_cast<int>(parsed->item_count) != expected_items) {
            std::fprintf(stderr, "the day did not read into %d rows\n", expected_items);
            return std::nullopt;
        }
        const PackedRows rows = parsed->rows.at(0).rows;
        RecordSaver saver(**db);
        const double server_before = ServerCpuSeconds(database);
        const auto started = steady_clock::now();
        if (Status saved = saver.Save(*parsed); !saved) {
            std::fprintf(stderr, "writing the day failed: %s\n", saved.error().text().c_str());
            return std::nullopt;
        }
        const duration<double> written = steady_clock::now() - started;
        const double write = ProcessCpuSeconds() - read;
        const double write_server = ServerCpuSeconds(database) - server_before;
        database.Query("TRUNCATE \"BOD\"");
        const double values_server_before = ServerCpuSeconds(database);
        const auto values_started = steady_clock::now();
        if (Status saved = WriteAsValues(**db, *layout, rows); !saved) {
            std::fprintf(stderr, "writing the day as values failed: %s\n",
                         saved.error().text().c_str());
            return std::nullopt;
        }
        const duration<double> as_values = steady_clock::now() - values_started;
        const StepCpu step{read - before,   write,
                           written.count(), as_values.count(),
                           write_server,    ServerCpuSeconds(database) - values_server_before};
        if (!least) {
            least = step;
        }
        least->read_seconds = std::min(least->read_seconds, step.read_seconds);
        least->write_seconds = std::min(least->write_seconds, step.write_seconds);
        least->write_wall_seconds = std::min(least->write_wall_seconds, step.write_wall_seconds);
        least->values_wall_seconds = std::min(least->values_wall_seconds, step.values_wall_seconds);
        least->write_server_cpu_seconds =
            std::min(least->write_server_cpu_seconds, step.write_server_cpu_seconds);
        least->values_server_cpu_seconds =
            std::min(least->values_server_cpu_seconds, step.values_server_cpu_seconds);
    }
    return least;
}

struct Figures {
    RunFigures full;   // least times, largest peak
    RunFigures small;  // least times
    double copy_seconds = 0;
    FloorFigures floor;
    int stored_rows = 0;
    RunFigures native;  // the full day into insights.bod: least time, largest peak
};

// The full day into the native table after a day that makes it, in the same database.
std::optional<RunFigures> NativeRun(TestDatabase& database, int expected_rows) {
    std::optional<RunFigures> tables = Run(database, kTablesDay, "insights");
    std::optional<RunFigures> full = tables ? Run(database, kFullDay, "insights") : std::nullopt;
    if (!full) {
        return std::nullopt;
    }
    const int stored = std::stoi(database.Scalar("SELECT count(*) FROM insights.bod"));
    if (stored != expected_rows) {
        std::fprintf(stderr, "the native runs stored %d BOD rows, not %d\n", stored, expected_rows);
        return std::nullopt;
    }
    return full;
}

// kRepeats rounds, each in a new database: the tables made, the small day, the full day, and
// COPY of the rows stored.
std::optional<Figures> Measure(const PgServer& server, int expected_rows, int full_items) {
    std::optional<Figures> figures;
    for (int i = 0; i < kRepeats; ++i) {
        TestDatabase database(server);
        std::optional<RunFigures> tables = Run(database, kTablesDay);
        std::optional<RunFigures> small = tables ? Run(database, kSmallDay) : std::nullopt;
        std::optional<RunFigures> full = small ? Run(database, kFullDay) : std::nullopt;
        if (!full) {
            return std::nullopt;
        }
        const int stored = std::stoi(database.Scalar("SELECT count(*) FROM \"BOD\""));
        if (stored != expected_rows) {
            std::fprintf(stderr, "the runs stored %d BOD rows, not %d\n", stored, expected_rows);
            return std::nullopt;
        }
        const std::optional<double> copy = LeastCopySeconds(database);
        const std::optional<FloorFigures> floor =
            copy ? LeastUpsertFloor(database, full_items) : std::nullopt;
        if (!floor) {
            return std::nullopt;
        }
        const std::optional<RunFigures> native =
            NativeRun(database, expected_rows - bench::BodDayItems(kSmallDay, 1, 50, kSmallShape));
        if (!native) {
            return std::nullopt;
        }
        if (!figures) {
            figures = Figures{*full, *small, *copy, *floor, stored, *native};
            continue;
        }
        figures->floor.seconds = std::min(figures->floor.seconds, floor->seconds);
        figures->floor.server_cpu_seconds =
            std::min(figures->floor.server_cpu_seconds, floor->server_cpu_seconds);
        figures->native.wall_seconds = std::min(figures->native.wall_seconds, native->wall_seconds);
        figures->native.peak_mebibytes =
            std::max(figures->native.peak_mebibytes, native->peak_mebibytes);
        figures->full.wall_seconds = std::min(figures->full.wall_seconds, full->wall_seconds);
        figures->full.cpu_seconds = std::min(figures->full.cpu_seconds, full->cpu_seconds);
        figures->full.peak_mebibytes = std::max(figures->full.peak_mebibytes, full->peak_mebibytes);
        figures->small.cpu_seconds = std::min(figures->small.cpu_seconds, small->cpu_seconds);
        figures->small.peak_mebibytes =
            std::min(figures->small.peak_mebibytes, small->peak_mebibytes);
        figures->copy_seconds = std::min(figures->copy_seconds, *copy);
    }
    return figures;
}

void Report(const Figures& figures, const StepCpu& steps, int full_items, int small_items,
            std::size_t body_bytes) {
    const double items_per_second = full_items / figures.full.wall_seconds;
    const double copied_per_second = figures.stored_rows / figures.copy_seconds;
    const double floor_per_second = full_items / figures.floor.seconds;
    std::printf(
        "| Insights BOD day (%d items, %.1f MB), items stored per second, end to end | %.0f "
        "items/s | COPY of the same rows: %.0f rows/s | %.2f | >= 0.5 |\n",
        full_items, static_cast<double>(body_bytes) / 1e6, items_per_second, copied_per_second,
        items_per_second / copied_per_second);
    std::printf(
        "| Insights BOD day, end to end, against the server's upsert floor | %.0f items/s | "
        "COPY into a staging table, then one upsert into an empty table: %.0f rows/s | %.2f | "
        ">= 0.9 |\n",
        items_per_second, floor_per_second, items_per_second / floor_per_second);
    const double cpu_per_thousand =
        (figures.full.cpu_seconds - figures.small.cpu_seconds) / (full_items - small_items) * 1e6;
    std::printf(
        "| Program CPU per 1,000 Insights items, end to end | %.1f ms | a day of %d items: %.0f "
        "ms a run | %.2f of the target | <= 5 ms (1.0) |\n",
        cpu_per_thousand, small_items, figures.small.cpu_seconds * 1e3, cpu_per_thousand / 5);
    const double read_per_thousand = steps.read_seconds / full_items * 1e6;
    const double write_per_thousand = steps.write_seconds / full_items * 1e6;
    std::printf(
        "| CPU per 1,000 Insights items: reader, writer (the day read, then written, in one "
        "process) | %.1f ms, %.1f ms | the program end to end: %.1f ms | %.2f of it | |\n",
        read_per_thousand, write_per_thousand, cpu_per_thousand,
        (read_per_thousand + write_per_thousand) / cpu_per_thousand);
    std::printf(
        "| The BOD day's rows written alone (in process), arrays of %zu rows a statement | %.0f "
        "rows/s | statements of %zu rows of values: %.0f rows/s; the upsert floor: %.0f rows/s | "
        "%.2f of the floor | |\n",
        kMaxRowsPerArrayInsert, full_items / steps.write_wall_seconds, kMaxRowsPerInsert,
        full_items / steps.values_wall_seconds, floor_per_second,
        full_items / steps.write_wall_seconds / floor_per_second);
    std::printf(
        "| Server CPU per 1,000 rows of the BOD day (a server on this machine), arrays | %.1f ms | "
        "statements of values: %.1f ms; the upsert floor: %.1f ms | %.2f of the floor's | |\n",
        steps.write_server_cpu_seconds / full_items * 1e6,
        steps.values_server_cpu_seconds / full_items * 1e6,
        figures.floor.server_cpu_seconds / full_items * 1e6,
        steps.write_server_cpu_seconds / figures.floor.server_cpu_seconds);
    const double body_mebibytes = static_cast<double>(body_bytes) / (1024 * 1024);
    const double limit = 1.5 * body_mebibytes + 40;
    std::printf(
        "| Peak memory of the Insights BOD day run | %.1f MiB | response body: %.1f MiB (limit "
        "%.1f MiB); a day of %d items: %.1f MiB | %.2f of the limit | <= 1.5 x body + 40 MiB "
        "(1.0) |\n",
        figures.full.peak_mebibytes, body_mebibytes, limit, small_items,
        figures.small.peak_mebibytes, figures.full.peak_mebibytes / limit);
    const double native_per_second = full_items / figures.native.wall_seconds;
    std::printf(
        "| Insights BOD day into the native table insights.bod, items stored per second | %.0f "
        "items/s | the legacy tables' road: %.0f items/s | %.2f | >= 1.0 |\n",
        native_per_second, items_per_second, native_per_second / items_per_second);
    std::printf(
        "| Peak memory of the native BOD day run | %.1f MiB | the legacy tables' road: %.1f MiB "
        "(limit %.1f MiB) | %.2f of the limit | <= 1.5 x body + 40 MiB (1.0) |\n",
        figures.native.peak_mebibytes, figures.full.peak_mebibytes, limit,
        figures.native.peak_mebibytes / limit);
    std::fflush(stdout);
}

int Main(std::string_view mode) {
    if (!mode.empty() && mode != "serve") {
        std::fprintf(stderr, "usage: insights_run_bench [serve]\n");
        return 2;
    }
    // Blocked here, so that the fakes' threads leave them to the wait of "serve".
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    if (mode == "serve") {
        pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
    }
    BodAnswers answers;
    FakeInsightsApi insights([&answers](const InsightsCall& call) { return answers.Answer(call); });
    // A build with an update service asks it before every run.
    std::optional<FakeUpdateService> updates;
    if (!std::string_view(settings::kUpdateBaseUrl).empty()) {
        updates.emplace();
    }
    if (mode == "serve") {
        std::printf("serving BOD days on port %d (%s: %d items, %zu bytes) until interrupted\n",
                    kInsightsApiPort, DateText(kFullDay).c_str(), answers.FullItems(),
                    answers.FullBodyBytes());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&interrupts, &signal);
        return 0;
    }
    const std::optional<PgServer> server = PgServerFromEnvironment();
    if (!server) {
        std::fprintf(stderr, "PGHOST, PGPORT, PGUSER and PGPASSWORD name no server\n");
        return 2;
    }
    const int small_items = bench::BodDayItems(kSmallDay, 1, 50, kSmallShape);
    const int expected_rows =
        answers.FullItems() + small_items + bench::BodDayItems(kTablesDay, 1, 50, kSmallShape);
    const std::optional<Figures> figures = Measure(*server, expected_rows, answers.FullItems());
    const std::optional<StepCpu> steps =
        figures ? LeastStepCpu(*server, answers.FullBody(), answers.FullItems()) : std::nullopt;
    if (!steps) {
        return 1;
    }
    Report(*figures, *steps, answers.FullItems(), small_items, answers.FullBodyBytes());
    return 0;
}

}  // namespace
}  // namespace tarnwick::testing

int main(int argc, char** argv) {
    return tarnwick::testing::Main(argc > 1 ? argv[1] : "");
}
