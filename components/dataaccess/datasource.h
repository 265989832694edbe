#pragma once

// Where a connection goes: a SQLite file (type 1, the embedded default) or a PostgreSQL server
// (type 2; every type other than 1 is treated as PostgreSQL). Parsed from and written as URLs:
//   a file path, or sqlite:PATH
//   postgresql://user:password@host:port/dbname[?schema=NAME]
// A PostgreSQL URL without a password lets libpq take it from ~/.pgpass (or the file PGPASSFILE
// names), so it never has to appear on a command line where every local user can read it.
// The optional schema selects a PostgreSQL schema (search_path) inside the database, which lets
// several databases share one server database (the tests use it).

#include <QString>

namespace kv6 {

inline constexpr int DatabaseTypeSQLite = 1;
inline constexpr int DatabaseTypePostgreSQL = 2;

struct DataSource
{
    int type = DatabaseTypeSQLite;
    QString path; // SQLite
    QString host; // PostgreSQL from here on
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString schema;
    // The default connection's file is created with the schema on first use; a configured file
    // must exist.
    bool createIfMissing = false;
    // How long a file another program holds locked is waited for before giving up, in ms.
    int busyTimeoutMs = 10000;

    bool isSQLite() const { return type == DatabaseTypeSQLite; }
    // Without the password unless asked, for descriptions and logs.
    QString toUrl(bool withPassword = false) const;
    // "SQLite database /path" or "PostgreSQL database db on host:port" (plus the schema).
    QString description() const;

    // False and an error text for anything that is not one of the forms above.
    static bool fromUrl(const QString &url, DataSource &source, QString &error);
    // Connection text as it may be shown or logged: a password in "scheme://user:password@" is
    // replaced by "***". Also for text that does not parse, which is when it gets shown.
    static QString redacted(const QString &url);
};

// The connection kept in the user's registry store (value "Connection" under
// "Software\Korvane 6\Data Access": the URL with its password, stored as bytes so nothing in it
// is trimmed or expanded). ReadStoredDataSource is false when none is stored (error empty) or the
// stored one cannot be read (error says why).
bool ReadStoredDataSource(DataSource &source, QString &error);
bool StoreDataSource(const DataSource &source, QString &error);
inline constexpr const char *DataSourceRegistryKey = "Software\\Korvane 6\\Data Access";

// The default connection's file: <local app data>/Korvane Inc/Korvane/6.0/Data/korvane6.db.
QString DefaultDatabasePath();
DataSource DefaultDataSource();

} // namespace kv6
