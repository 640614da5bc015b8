/*
 * Opens a libpq connection from a list of settings and tells whether it can be used again.
 */
#include "loading/db/connection.hpp"

namespace tarnwick {

Result<std::unique_ptr<Connection>> Connection::Open(const ConnSettings& settings, int id) {
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [key, value] : settings) {
        // These pointers borrow the strings in settings, which must stay unchanged until the
        // connect call returns.
        keywords.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    // libpq gets no count and reads the keywords up to the first null.
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    PgConnPtr conn(PQconnectdbParams(keywords.data(), values.data(), 0));
    // A failed attempt usually still yields a connection object, which holds the reason, so the
    // status must be checked too.
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        return Error(ConnectionErrorText(conn.get()));
    }
    return std::unique_ptr<Connection>(new Connection(std::move(conn), id));
}

bool Connection::Reusable() const {
    return PQstatus(conn_.get()) == CONNECTION_OK &&
           PQtransactionStatus(conn_.get()) == PQTRANS_IDLE;
}

}  // namespace tarnwick
