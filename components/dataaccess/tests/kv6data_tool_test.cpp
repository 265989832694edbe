// The staged kv6data tool run as a process, the way shell scripts and cron use it.

#include "dataaccess/datasettings.h"
#include "dataaccess/schema.h"
#include "enginetest.h"
#include "testscopes.h"
#include "toolrun.h"

#include <QFile>

using kv6test::Engine;

namespace {

using kv6test::show;
using kv6test::ToolRun;

ToolRun kv6data(const QStringList &args)
{
    return kv6test::runStagedTool(QStringLiteral("kv6data"), args);
}

} // namespace

class Kv6dataTool : public kv6test::EngineTest
{
};
KV6_ENGINES(Kv6dataTool);

TEST_P(Kv6dataTool, InitDemoImportInfo)
{
    ToolRun r = kv6data(QStringList { QStringLiteral("init") } + db());
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Created the print-tracking schema (version %1)")
                                     .arg(kv6::CurrentSchemaVersion)))
        << show(r);
    r = kv6data(QStringList { QStringLiteral("init") } + db());
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(r.out.contains(QLatin1String("already has the current schema"))) << show(r);

    // Without --quiet, long work reports progress on stderr (one line per tenth off a terminal).
    r = kv6data(QStringList { QStringLiteral("demo"), QStringLiteral("--jobs"),
                    QStringLiteral("3000"), QStringLiteral("--seed=5"), QStringLiteral("--end"),
                    QStringLiteral("2026-06-30"), QStringLiteral("--days"), QStringLiteral("30") }
        + db());
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(r.out.startsWith(QLatin1String("Added 1 company, "))) << show(r);
    EXPECT_TRUE(r.out.contains(QLatin1String("and 3000 print jobs"))) << show(r);
    EXPECT_TRUE(r.out.contains(QLatin1String("2026-06-01 to 2026-06-30"))) << show(r);
    EXPECT_TRUE(r.err.contains(QLatin1String("kv6data: 100% (3000 of 3000 jobs)"))) << show(r);

    // The demo made one company, so the import needs no --company.
    const QString log = env.path(QStringLiteral("page_log"));
    kv6test::writeFile(log,
        "lp1 ann 5 [02/Jul/2026:10:00:00 +0000] 1 1 - h1 a.txt a4 one-sided\n"
        "lp1 ann 5 [02/Jul/2026:10:00:01 +0000] total 1 - h1 a.txt a4 one-sided\n"
        "garbage\n"
        "lp1 zed 6 [02/Jul/2026:11:00:00 +0000] total 9 - h2 b.txt a4 one-sided\n");
    r = kv6data(
        QStringList { QStringLiteral("import-cups"), log, QStringLiteral("--quiet") } + db());
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(r.out.startsWith(QLatin1String("Imported 2 jobs (10 pages) into company 1; "
                                               "created 1 printers and 2 users; 0 jobs were "
                                               "already imported; 1 lines skipped.")))
        << show(r);
    EXPECT_TRUE(r.err.startsWith(QLatin1String("kv6data: page_log:3: line skipped: "))) << show(r);

    // The demo and the import rebuilt the days they loaded; a summary written behind the
    // triggers' back is found, named, and put right by a rebuild.
    const QStringList check
        = QStringList { QStringLiteral("summaries"), QStringLiteral("--check") } + db();
    r = kv6data(check);
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(r.out.contains(QLatin1String("agree with the jobs"))) << show(r);
    ASSERT_TRUE(kv6test::rawExec(source,
        { QStringLiteral("UPDATE print_job_days SET color_pages = color_pages + 2 WHERE job_day = "
                         "(SELECT MAX(job_day) FROM print_job_days)") }));
    r = kv6data(check);
    EXPECT_EQ(r.exitCode, 1) << show(r);
    EXPECT_TRUE(r.out.startsWith(QLatin1String("print_job_days ("))) << show(r);
    EXPECT_TRUE(r.err.contains(QLatin1String("summary rows differ"))) << show(r);
    r = kv6data(QStringList { QStringLiteral("summaries"), QStringLiteral("--rebuild") } + db());
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_EQ(kv6data(check).exitCode, 0);

    r = kv6data(QStringList { QStringLiteral("info") } + db());
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("Schema version:        %1\n").arg(kv6::CurrentSchemaVersion)))
        << show(r);
    EXPECT_TRUE(r.out.contains(QLatin1String("Companies:             1\n"))) << show(r);
    EXPECT_TRUE(r.out.contains(QLatin1String("Print jobs:            3002 ("))) << show(r);
    EXPECT_TRUE(r.out.contains(QLatin1String("Date span:             2026-06-01 "))) << show(r);
    EXPECT_TRUE(r.out.contains(QLatin1String(
        isSQLite() ? "Engine:                SQLite 3" : "Engine:                PostgreSQL ")))
        << show(r);
}

// A headless server is pointed at its database and mail server from the shell; passwords are
// stored but never printed.
TEST_P(Kv6dataTool, ConnectAndSettingsStoreWithoutShowingPasswords)
{
    const kv6test::ScopedEnv database("KV6_DATABASE", QByteArray());
    const QString url = source.toUrl(true);
    ASSERT_EQ(kv6data({ QStringLiteral("init"), QStringLiteral("--db"), url }).exitCode, 0);
    const QString show_ = QStringLiteral("--show");
    ToolRun r = kv6data({ QStringLiteral("connect"), show_ });
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(r.out.contains(QLatin1String("From:       the default file"))) << show(r);

    // A connection that does not work is not stored.
    for (const QString &bad : { env.path(QStringLiteral("missing.db")),
             QStringLiteral("postgresql://nobody:Secret-1@127.0.0.1:1/none") }) {
        r = kv6data({ QStringLiteral("connect"), bad });
        EXPECT_EQ(r.exitCode, 1) << show(r);
        EXPECT_FALSE((r.out + r.err).contains(QLatin1String("Secret-1"))) << show(r);
    }
    r = kv6data({ QStringLiteral("connect"), url });
    ASSERT_EQ(r.exitCode, 0) << show(r);
    r = kv6data({ QStringLiteral("connect"), show_ });
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(r.out.contains(QLatin1String("From:       the stored connection"))) << show(r);
    EXPECT_TRUE(r.out.contains(source.description())) << show(r);
    if (!source.password.isEmpty()) {
        EXPECT_FALSE(r.out.contains(source.password)) << show(r);
        EXPECT_TRUE(r.out.contains(QLatin1String("Password:   set"))) << show(r);
    }

    // settings without --db work on the stored connection; the password comes from stdin.
    r = kv6test::runStagedTool(QStringLiteral("kv6data"),
        { QStringLiteral("settings"), QStringLiteral("--mail-server"),
            QStringLiteral("smtp.example.com"), QStringLiteral("--mail-port=587"),
            QStringLiteral("--mail-user"), QStringLiteral("ann"), QStringLiteral("--mail-password"),
            QStringLiteral("-"), QStringLiteral("--decimals"), QStringLiteral("3") },
        120000, "pass word; $(x)\n");
    ASSERT_EQ(r.exitCode, 0) << show(r);
    for (const char *line : { "Mail server:   smtp.example.com\n", "Mail port:     587\n",
             "Mail user:     ann\n", "Mail password: set\n", "Decimals:      3\n" })
        EXPECT_TRUE(r.out.contains(QLatin1String(line))) << line << show(r);
    EXPECT_FALSE(r.out.contains(QLatin1String("pass word"))) << show(r);
    openFresh();
    kv6::SuiteSettings stored;
    ASSERT_FALSE(kv6::DataSettings::GetSuiteSettings(*connection, stored));
    EXPECT_EQ(stored.MailPassword(), QStringLiteral("pass word; $(x)"));
    EXPECT_EQ(stored.MailUserName(), QStringLiteral("ann"));

    for (const QStringList &args : { QStringList { QStringLiteral("connect") },
             QStringList {
                 QStringLiteral("settings"), QStringLiteral("--mail-port"), QStringLiteral("0") },
             QStringList { QStringLiteral("settings"), show_ },
             QStringList { QStringLiteral("connect"), url, QStringLiteral("--db"), url } }) {
        r = kv6data(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << show(r);
    }
}

// Bad command lines exit 2, databases that cannot be used exit 1: each with one line that
// starts with the tool's name and says why, and nothing written.
TEST(Kv6dataToolUsage, MistakesEndWithTheirStatusAndOneLine)
{
    kv6test::TempEnv env;
    const QStringList db = { QStringLiteral("--db"), env.path(QStringLiteral("u.db")) };
    const QString text = env.path(QStringLiteral("notes.txt"));
    const QByteArray notes = "these are not the tables you are looking for\n";
    kv6test::writeFile(text, notes);
    const QString missing = env.path(QStringLiteral("nowhere/missing.db"));
    struct Case
    {
        QStringList args;
        int exit;
        const char *says;
    };
    const QList<Case> cases = {
        { {}, 2, "" },
        { { "frobnicate" }, 2, "" },
        { { "demo" }, 2, "" },
        { { "demo", "--jobs", "many" }, 2, "" },
        { { "demo", "--jobs=5", "--end", "30/06/2026" }, 2, "" },
        { { "info", "--company", "1" }, 2, "" },
        { { "import-cups" }, 2, "" },
        { { "summaries" }, 2, "" },
        { { "summaries", "--check", "--rebuild" }, 2, "" },
        { { "init", "--bogus" }, 2, "" },
        { { "init", "--from=2026-01-01" }, 2, "" },
        { { "init", "--partition-by-month" }, 2, "" },
        { { "init", "--partition-by-month", "--to=30/06/2026" }, 2, "" },
        { { "info", "--db", missing }, 1, "missing.db" },
        { { "init", "--db", text }, 1, "notes.txt" },
        { { "info", "--db", "postgresql://nobody:pw@127.0.0.1:1/none" }, 1, "127.0.0.1" },
    };
    for (const Case &c : cases) {
        const ToolRun r
            = kv6data(c.args + (c.args.contains(QLatin1String("--db")) ? QStringList() : db));
        EXPECT_EQ(r.exitCode, c.exit) << c.args.join(' ').toStdString() << "\n" << show(r);
        EXPECT_TRUE(r.err.startsWith(QLatin1String("kv6data: "))) << show(r);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << show(r);
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << show(r);
    }
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(kv6test::readFile(text), notes);
    const ToolRun help = kv6data({ QStringLiteral("--help") });
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QLatin1String("Usage: kv6data COMMAND")));
}
