#pragma once

// A PostgreSQL cluster of one test's own, started with the same script functions as the shared
// test server, for tests that stop the server under a running program.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kv6test {

class PrivatePostgres
{
public:
    // Starts the cluster; url() is empty when this machine has no PostgreSQL server binaries.
    PrivatePostgres();
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres &) = delete;
    PrivatePostgres &operator=(const PrivatePostgres &) = delete;

    // postgresql://user:password@127.0.0.1:port/db
    QString url() const { return m_url; }
    // "127.0.0.1:port", as messages about the server name it.
    QString hostPort() const;

    // Takes the tables in an open transaction of a session that stays until the server stops,
    // so every other session reading them waits.
    bool lockTables(const QStringList &tables);
    // Waits (at most `timeoutMs`) until a session of another program waits for such a lock.
    bool waitForBlockedQuery(int timeoutMs = 60000) const;
    // What an administrator or a crash does: `pg_ctl stop -m immediate`.
    bool stopImmediately();

private:
    bool shell(const QString &script, QString *out = nullptr) const;
    QString psql() const; // the superuser's psql in the test database
    QTemporaryDir m_dir;
    QString m_url;
    QString m_port;
    QProcess m_locker;
};

} // namespace kv6test
