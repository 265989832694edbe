// Faults that strike while kv6report runs. Every run ends with the whole report, or with status 1
// and one line naming the database; the report written before stays whole, nothing half-written
// is left.

#include "enginetest.h"
#include "testscopes.h"
#include "toolrun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

namespace {

using kv6test::show;
using kv6test::ToolRun;

// A PostgreSQL cluster of this test's own, started with the script functions of the shared test
// server, so that it can be stopped under a running program.
class PrivatePostgres
{
public:
    // url() is empty when this machine has no PostgreSQL server binaries.
    PrivatePostgres()
    {
        // The cluster runs as another user, who must reach its folder (so it is not in the test's
        // private temporary folder).
        QFile::setPermissions(m_dir.path(),
            QFile::permissions(m_dir.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther
                | QFileDevice::ExeGroup | QFileDevice::ReadGroup);
        QString out;
        if (shell(QStringLiteral("kv6_start_server_postgres >&2; echo \"${KV6_TEST_PG_URL:-}\""),
                &out))
            m_url = out.trimmed();
        m_port = QString::number(QUrl(m_url).port());
    }
    ~PrivatePostgres()
    {
        if (!m_url.isEmpty())
            stopImmediately();
        if (m_locker.state() != QProcess::NotRunning) {
            m_locker.kill();
            m_locker.waitForFinished();
        }
    }
    // postgresql://user:password@127.0.0.1:port/db
    QString url() const { return m_url; }
    // "127.0.0.1:port", as messages about the server name it.
    QString hostPort() const { return QStringLiteral("127.0.0.1:") + m_port; }
    // Takes the tables in an open transaction of a session that stays until the server stops,
    // so every other session reading them waits.
    bool lockTables(const QStringList &tables)
    {
        m_locker.start(QStringLiteral("bash"), { QStringLiteral("-c"), prelude() + psql() });
        if (!m_locker.waitForStarted())
            return false;
        m_locker.write(QStringLiteral("BEGIN; LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE; "
                                      "SELECT 'locked';\n")
                           .arg(tables.join(QStringLiteral(", ")))
                           .toUtf8());
        QByteArray said;
        const QDeadlineTimer deadline(30000);
        while (!said.contains("locked") && !deadline.hasExpired()
            && m_locker.state() == QProcess::Running) {
            m_locker.waitForReadyRead(500);
            said += m_locker.readAllStandardOutput();
        }
        return said.contains("locked");
    }
    // Waits until a session of another program waits for such a lock.
    bool waitForBlockedQuery(int timeoutMs = 60000) const
    {
        const QString count = psql()
            + QStringLiteral(" -tA -c \"SELECT count(*) FROM pg_stat_activity "
                             "WHERE wait_event_type = 'Lock' AND usename <> 'postgres'\"");
        const QDeadlineTimer deadline(timeoutMs);
        QString out;
        while (!deadline.hasExpired()) {
            if (shell(count, &out) && out.trimmed().toInt() > 0)
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    // What an administrator or a crash does: `pg_ctl stop -m immediate`.
    bool stopImmediately()
    {
        return shell(
            QStringLiteral("kv6_pg_run \"$KV6_PG_BIN/pg_ctl\" -D \"$KV6_PG_DATA\" -m immediate "
                           "-w stop >/dev/null"));
    }

private:
    // The script functions that start the shared test server, with this cluster's folder.
    QString prelude() const
    {
        return QStringLiteral("set -e; source '%1/scripts/lib/servers.sh'; KV6_SERVER_DIR='%2'; ")
            .arg(kv6test::sourceDir(), m_dir.path());
    }
    bool shell(const QString &script, QString *out = nullptr) const
    {
        QProcess p;
        p.start(QStringLiteral("bash"),
            { QStringLiteral("-c"),
                prelude()
                    + QStringLiteral("kv6_pg_bin; KV6_PG_DATA='%1/pg/data'; ").arg(m_dir.path())
                    + script });
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return ok;
    }
    // The superuser's psql in the test database.
    QString psql() const
    {
        return QStringLiteral("kv6_pg_run psql -X -q -h '%1/pg' -p %2 -U postgres -d kv6test")
            .arg(m_dir.path(), m_port);
    }

    QTemporaryDir m_dir { QStringLiteral("/tmp/kv6-pg-XXXXXX") };
    QString m_url;
    QString m_port;
    QProcess m_locker;
};

const QByteArray kBefore = "the report of last month\n";

class ReportFault : public ::testing::Test
{
protected:
    // Fills `source` with a demo history.
    static void fill(kv6::DataSource source, int jobs)
    {
        source.createIfMissing = true;
        std::unique_ptr<kv6::DataConnection> c;
        ASSERT_EQ(kv6test::openWithDemo(source, kv6test::demoOptions(jobs), c), QString());
    }
    // The previous report at `out`, and the arguments that replace it.
    QStringList runArgs(const QString &url)
    {
        kv6test::writeFile(out, kBefore);
        return { QStringLiteral("--db"), url, QStringLiteral("--report"),
            QStringLiteral("Printer to User Breakdown"), QStringLiteral("--period"),
            QStringLiteral("0"), QStringLiteral("--quiet"), QStringLiteral("-o"), out };
    }
    void expectCleanFailure(const ToolRun &r, const QString &named, const std::string &what)
    {
        EXPECT_EQ(r.exitCode, 1) << what << "\n" << show(r);
        EXPECT_TRUE(r.err.contains(named)) << what << "\n" << show(r);
        EXPECT_FALSE(r.err.contains(QLatin1String("WARNING:"))) << "no server notice\n" << show(r);
        EXPECT_EQ(kv6test::readFile(out), kBefore) << what;
        EXPECT_EQ(QDir(env.root()).entryList({ QStringLiteral("out.pdf*") }).size(), 1) << what;
    }

    kv6test::TempEnv env;
    QString out = env.path(QStringLiteral("out.pdf"));
    QString db = env.path(QStringLiteral("print.db"));
};

bool holdsOpen(qint64 pid, const QString &path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList all = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(all.cbegin(), all.cend(),
        [&](const QString &fd) { return QFile::symLinkTarget(fds.filePath(fd)).startsWith(path); });
}

} // namespace

// Another program holds the file locked while kv6report opens it, damages it, then lets go. A
// file deleted (or replaced) while open is still read whole, so that run may end well; kv6report
// never puts a database of its own where the file was.
TEST_F(ReportFault, ASQLiteFileDamagedWhileTheReportRuns)
{
    kv6::DataSource source;
    source.path = db;
    fill(source, 3000);
    const QByteArray pristine = kv6test::readFile(db);
    const QList<std::pair<const char *, std::function<void()>>> cases = {
        { "deleted", [&] { QFile::remove(db); } },
        { "emptied", [&] { QFile(db).resize(0); } },
        { "overwritten", [&] { kv6test::writeFile(db, QByteArray(8192, 'Z')); } },
        // Unreadable even to root.
        { "replaced by a folder",
            [&] {
                QFile::remove(db);
                QDir().mkpath(db);
            } },
    };
    for (const auto &[fault, apply] : cases) {
        QDir(db).removeRecursively();
        kv6test::writeFile(db, pristine);
        QProcess locker;
        ASSERT_NO_FATAL_FAILURE(kv6test::lockSqliteFile(locker, db));
        QProcess tool;
        kv6test::startStagedTool(tool, QStringLiteral("kv6report"), runArgs(db));
        const QDeadlineTimer deadline(30000);
        while (tool.waitForStarted() && !holdsOpen(tool.processId(), db) && !deadline.hasExpired())
            QThread::msleep(20);
        apply();
        const auto state = [&] {
            const QFileInfo f(db);
            return QStringLiteral("%1 %2 %3").arg(f.exists()).arg(f.isDir()).arg(f.size());
        };
        const QString damaged = state();
        locker.closeWriteChannel();
        locker.waitForFinished();
        const ToolRun r = kv6test::finishTool(tool);
        if (r.exitCode == 0 && !QFileInfo(db).isFile())
            EXPECT_TRUE(kv6test::readFile(out).startsWith("%PDF")) << fault;
        else
            expectCleanFailure(r, db, fault);
        EXPECT_EQ(state(), damaged) << fault;
    }
}

// A server stopped as a crash stops it, while kv6report waits for the tables the group analysis
// loads, and while it waits for the report's query.
TEST_F(ReportFault, APostgreSQLServerStoppedWhileTheReportRuns)
{
    const QList<std::pair<const char *, QStringList>> cases = {
        { "while the analysis loads", { QStringLiteral("printers"), QStringLiteral("users") } },
        { "while the query runs", { QStringLiteral("print_job_days") } },
    };
    for (const auto &[when, tables] : cases) {
        PrivatePostgres server;
        if (server.url().isEmpty())
            GTEST_SKIP() << "no PostgreSQL server binaries";
        kv6::DataSource source;
        QString error;
        ASSERT_TRUE(kv6::DataSource::fromUrl(server.url(), source, error)) << error.toStdString();
        fill(source, 3000);
        ASSERT_TRUE(server.lockTables(tables)) << when;
        QProcess tool;
        kv6test::startStagedTool(tool, QStringLiteral("kv6report"), runArgs(server.url()));
        ASSERT_TRUE(server.waitForBlockedQuery()) << when;
        ASSERT_TRUE(server.stopImmediately());
        const ToolRun r = kv6test::finishTool(tool);
        expectCleanFailure(r, server.hostPort(), when);
        EXPECT_FALSE(r.err.contains(QStringLiteral("kv6test-pw"))) << show(r);
    }
}

// A user folder below a regular file (which stops root too): storing a connection fails naming
// the store; a report, which only reads the user's settings, is still written.
TEST_F(ReportFault, AUserFolderThatCannotBeWritten)
{
    kv6::DataSource source;
    source.path = db;
    fill(source, 500);
    kv6test::writeFile(env.path(QStringLiteral("blocker")), "a file, not a folder");
    const QString home = env.path(QStringLiteral("blocker/home"));
    const auto under = [&](const char *sub) { return (home + QLatin1String(sub)).toLocal8Bit(); };
    kv6test::ScopedEnv registry("KV6_USER_REGISTRY", under("/registry.db"));
    kv6test::ScopedEnv config("XDG_CONFIG_HOME", under("/config"));
    kv6test::ScopedEnv data("XDG_DATA_HOME", under("/local"));
    kv6test::ScopedEnv local("KV6_LOCAL_APPDATA", under("/local"));
    kv6test::ScopedEnv documents("KV6_DOCUMENTS", under("/Documents"));

    ToolRun r = kv6test::runStagedTool(
        QStringLiteral("kv6data"), { QStringLiteral("connect"), db, QStringLiteral("--quiet") });
    EXPECT_EQ(r.exitCode, 1) << show(r);
    EXPECT_TRUE(r.err.contains(home)) << show(r);
    r = kv6test::runStagedTool(QStringLiteral("kv6report"), runArgs(db));
    EXPECT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(kv6test::readFile(out).startsWith("%PDF")) << show(r);
}
