// kv6data: creates print-tracking databases, fills them with demo history, imports CUPS page
// logs and shows what a database holds. A thin shell over the data-access library.

#include "dataaccess/cupsimport.h"
#include "dataaccess/dataaccessglobal.h"
#include "dataaccess/databaseinfo.h"
#include "dataaccess/dataconnection.h"
#include "dataaccess/datasettings.h"
#include "dataaccess/demodata.h"
#include "dataaccess/schema.h"
#include "dataaccess/summaries.h"
#include "mainguard/mainguard.h"

#include <cstdio>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <unistd.h>

using namespace kv6;

namespace {

const char *const usage = R"(Usage: kv6data COMMAND [OPTIONS]

Commands:
  init                      Create the print-tracking schema in a new database, or upgrade an
                            older one. Options:
                              --partition-by-month
                                             PostgreSQL only: keep each month's jobs in a
                                             table of their own, for sites with tens of
                                             millions of jobs a year. Needs a database without
                                             jobs; run again with a later --to to add months
                              --from DATE    first month, yyyy-MM-dd (default a year ago)
                              --to DATE      last month, yyyy-MM-dd (default a year ahead);
                                             jobs outside go to a default partition
  demo --jobs N             Add a made-up but realistic print history. Options:
                              --seed S       random seed (default 1); the same seed and options
                                             always give the same data
                              --companies C  companies (default 1)
                              --printers P   printers per company (default 12), plus one copier
                                             or multifunction device for every five
                              --users U      users per company (default 60)
                              --days D       days of history (default 365)
                              --end DATE     last day, yyyy-MM-dd (default today)
  import-cups PAGE_LOG      Import a CUPS page_log. Options:
                              --company ID   the company the jobs belong to (default: the only
                                             one; created when the database has none)
  info                      Show the engine, schema version, contents and date span.
  connect URL               Store URL as the connection the program, its scheduled runs and
                            these tools use when no --db is given (as the program's data-source
                            dialog does), once it has connected. Scheduled reports run as root:
                            on a server, run this as root. The password is stored, never shown.
  connect --show            Show the configured connection and where it comes from.
  settings                  Show the suite's settings kept in the database; set those given:
                              --mail-server HOST   the server scheduled reports are mailed by
                              --mail-port N        its port (default 25)
                              --mail-user USER     the login; empty sends without one
                              --mail-password PW   its password; "-" reads it from standard
                                                   input, which keeps it out of ps
                              --decimals N         decimals of new reports (0 to 10)
  summaries --check         Compare the summary tables the reports read with the jobs and list
                            every difference (exit status 1 when there is one).
  summaries --rebuild       Recompute the summary tables from the jobs.

Options for every command:
  --db URL       A SQLite file (PATH or sqlite:PATH) or
                 postgresql://user:password@host:port/dbname. Without it, the configured
                 connection: KV6_DATABASE, else the default file in the local data folder.
                 Leave the password out (it shows in ps): PostgreSQL then reads it from
                 ~/.pgpass, or the file PGPASSFILE names.
  --quiet        No progress messages.
  -h, --help     Show this text.

Exit status: 0 on success, 1 when the work failed, 2 for a wrong command line.
)";

void printOut(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

// Errors are one line: server messages arrive with line breaks and hints of their own.
void printErr(const QString &text)
{
    std::fputs((QStringLiteral("kv6data: ") + text.simplified()).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// One line on stderr, rewritten in place on a terminal, else one line per tenth of the work.
class ProgressLine
{
public:
    ProgressLine(bool quiet, QString unit)
        : m_quiet(quiet)
        , m_tty(isatty(2))
        , m_unit(std::move(unit))
    { }
    ~ProgressLine() { end(); }

    bool operator()(qint64 done, qint64 total)
    {
        if (m_quiet || total <= 0)
            return true;
        const int percent = int(done * 100 / total);
        if (m_tty ? percent != m_last : percent / 10 != m_last / 10) {
            m_last = percent;
            const QString text = m_unit.isEmpty()
                ? QStringLiteral("%1%").arg(percent)
                : QStringLiteral("%1% (%2 of %3 %4)").arg(percent).arg(done).arg(total).arg(m_unit);
            std::fprintf(stderr, m_tty ? "\rkv6data: %s\033[K" : "kv6data: %s\n",
                text.toLocal8Bit().constData());
            std::fflush(stderr);
            m_shown = true;
        }
        return true;
    }
    void end()
    {
        if (m_shown && m_tty)
            std::fputc('\n', stderr);
        m_shown = false;
    }

private:
    bool m_quiet;
    bool m_tty;
    QString m_unit;
    int m_last = -1;
    bool m_shown = false;
};

struct CommandLine
{
    QString command;
    QStringList positional;
    QMap<QString, QString> options;
    bool quiet = false;
    bool help = false;
    bool show = false;
};

// Options that take a value; every other word starting with "--" is unknown.
const QStringList valueOptions = { QStringLiteral("db"), QStringLiteral("jobs"),
    QStringLiteral("seed"), QStringLiteral("companies"), QStringLiteral("printers"),
    QStringLiteral("users"), QStringLiteral("days"), QStringLiteral("end"),
    QStringLiteral("company"), QStringLiteral("mail-server"), QStringLiteral("mail-port"),
    QStringLiteral("mail-user"), QStringLiteral("mail-password"), QStringLiteral("decimals"),
    QStringLiteral("from"), QStringLiteral("to") };
// Options without a value that only some commands take; checkOptions gates them like the others.
const QStringList summaryFlags = { QStringLiteral("rebuild"), QStringLiteral("check") };
const QStringList flagOptions = summaryFlags + QStringList { QStringLiteral("partition-by-month") };

bool parse(const QStringList &args, CommandLine &cl, QString &error)
{
    QCommandLineParser parser;
    // The usage text above describes the options; the parser only reads them.
    for (const QString &name : valueOptions)
        parser.addOption(QCommandLineOption(name, QString(), name));
    parser.addOption(QCommandLineOption(QStringLiteral("quiet"), QString()));
    parser.addOption(QCommandLineOption(QStringLiteral("show"), QString()));
    for (const QString &name : flagOptions)
        parser.addOption(QCommandLineOption(name, QString()));
    parser.addOption(
        QCommandLineOption({ QStringLiteral("h"), QStringLiteral("help") }, QString()));
    if (!parser.parse(args)) {
        error = parser.errorText();
        return false;
    }
    cl.help = parser.isSet(QStringLiteral("help"));
    cl.quiet = parser.isSet(QStringLiteral("quiet"));
    cl.show = parser.isSet(QStringLiteral("show"));
    for (const QString &name : parser.optionNames()) {
        if (valueOptions.contains(name))
            cl.options.insert(name, parser.value(name));
        else if (flagOptions.contains(name))
            cl.options.insert(name, QString());
    }
    cl.positional = parser.positionalArguments();
    if (!cl.positional.isEmpty())
        cl.command = cl.positional.takeFirst();
    return true;
}

// The options a command accepts, besides --db, --quiet and --help.
bool checkOptions(const CommandLine &cl, const QStringList &allowed, int positional, QString &error)
{
    for (auto it = cl.options.cbegin(); it != cl.options.cend(); ++it) {
        if (it.key() != QLatin1String("db") && !allowed.contains(it.key())) {
            error = QStringLiteral("%1 takes no --%2 option.").arg(cl.command, it.key());
            return false;
        }
    }
    if (cl.show && cl.command != QLatin1String("connect")) {
        error = QStringLiteral("%1 takes no --show option.").arg(cl.command);
        return false;
    }
    if (cl.positional.size() != positional) {
        error = positional == 0
            ? QStringLiteral("%1 takes no argument \"%2\".").arg(cl.command, cl.positional.first())
            : cl.command == QLatin1String("connect")
            ? QStringLiteral("connect needs the connection URL, or --show.")
            : QStringLiteral("%1 needs the page log file.").arg(cl.command);
        return false;
    }
    return true;
}

template<typename T>
bool number(const CommandLine &cl, const QString &name, T &value, QString &error)
{
    if (!cl.options.contains(name))
        return true;
    bool ok = false;
    const qlonglong n = cl.options.value(name).toLongLong(&ok);
    if (!ok) {
        error = QStringLiteral("--%1 needs a whole number, not \"%2\".")
                    .arg(name, cl.options.value(name));
        return false;
    }
    value = T(n);
    return true;
}

// The source named by --db, else the configured one. `create` lets the command make a new
// SQLite file or fill an empty PostgreSQL database.
bool sourceFor(const CommandLine &cl, bool create, DataSource &source, QString &error)
{
    const auto db = cl.options.constFind(QStringLiteral("db"));
    if (!ResolveDataSource(
            db == cl.options.cend() ? std::nullopt : std::optional<QString>(*db), source, error))
        return false;
    if (create)
        source.createIfMissing = true;
    return true;
}

// "1 company", "3 companies".
QString counted(qint64 n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

int fail(const DataError &e)
{
    printErr(e.Description());
    return 1;
}

// What a command may do with a database that does not exist yet.
enum class Missing { Create, AsConfigured, Refuse };

// Opens the database a command works on: 0, or the exit status after saying why.
int openDatabase(
    const CommandLine &cl, Missing missing, DataSource &source, std::unique_ptr<DataConnection> &c)
{
    QString error;
    if (!sourceFor(cl, missing == Missing::Create, source, error))
        return printErr(error), 2;
    if (missing == Missing::Refuse)
        source.createIfMissing = false;
    QVariant version;
    if (DataResult e = OpenDataConnection(source, true, version, c))
        return fail(*e);
    return 0;
}

// Opens read-only and without Setup, since looking must never upgrade, and checks the database
// holds the schema. 0, or the exit code once the reason is shown.
int openToLook(DataConnection &c, const QString &initCommand)
{
    c.SetOption(true);
    if (DataResult e = c.Open(false))
        return fail(*e);
    if (c.StoredSchemaVersion() == 0) {
        printErr(QStringLiteral("%1 holds no print-tracking schema (create it with \"%2\").")
                     .arg(c.Source().description(), initCommand));
        return 1;
    }
    return 0;
}

// The date of option `name`, else `fallback`; false after saying why.
bool dateOption(const CommandLine &cl, const QString &name, const QDate &fallback, QDate &date)
{
    date = cl.options.contains(name) ? QDate::fromString(cl.options.value(name), Qt::ISODate)
                                     : fallback;
    if (!date.isValid())
        printErr(QStringLiteral("--%1 needs a date written yyyy-MM-dd.").arg(name));
    return date.isValid();
}

int runInit(const CommandLine &cl)
{
    DataSource source;
    QString error;
    if (!checkOptions(cl,
            { QStringLiteral("partition-by-month"), QStringLiteral("from"), QStringLiteral("to") },
            0, error))
        return printErr(error), 2;
    const bool partition = cl.options.contains(QStringLiteral("partition-by-month"));
    QDate from, to;
    if (!partition
        && (cl.options.contains(QStringLiteral("from"))
            || cl.options.contains(QStringLiteral("to"))))
        return printErr(QStringLiteral("--from and --to go with --partition-by-month.")), 2;
    const QDate today = QDate::currentDate();
    if (partition
        && (!dateOption(cl, QStringLiteral("from"), today.addYears(-1), from)
            || !dateOption(cl, QStringLiteral("to"), today.addYears(1), to)))
        return 2;
    if (!sourceFor(cl, true, source, error))
        return printErr(error), 2;
    if (partition && source.isSQLite())
        return printErr(QStringLiteral("--partition-by-month needs a PostgreSQL database.")), 2;
    DataConnection c(source);
    if (DataResult e = c.Open(false))
        return fail(*e);
    const int before = c.StoredSchemaVersion();
    QVariant version;
    if (DataResult e = c.Setup(version))
        return fail(*e);
    const QString where = source.description();
    if (before == 0)
        printOut(QStringLiteral("Created the print-tracking schema (version %1) in %2.")
                     .arg(version.toInt())
                     .arg(where));
    else if (before < version.toInt())
        printOut(QStringLiteral("Upgraded %1 from schema version %2 to %3.")
                     .arg(where)
                     .arg(before)
                     .arg(version.toInt()));
    else
        printOut(QStringLiteral("%1 already has the current schema (version %2).")
                     .arg(where)
                     .arg(version.toInt()));
    if (partition) {
        if (DataResult e = PartitionJobsByMonth(c, from, to))
            return fail(*e);
        printOut(QStringLiteral("The jobs of %1 are partitioned by month, %2 to %3.")
                     .arg(where, from.toString(QStringLiteral("yyyy-MM")),
                         to.toString(QStringLiteral("yyyy-MM"))));
    }
    return 0;
}

int runDemo(const CommandLine &cl)
{
    QString error;
    if (!checkOptions(cl,
            { QStringLiteral("jobs"), QStringLiteral("seed"), QStringLiteral("companies"),
                QStringLiteral("printers"), QStringLiteral("users"), QStringLiteral("days"),
                QStringLiteral("end") },
            0, error))
        return printErr(error), 2;
    if (!cl.options.contains(QStringLiteral("jobs")))
        return printErr(QStringLiteral("demo needs --jobs N.")), 2;
    DemoOptions options;
    if (!number(cl, QStringLiteral("jobs"), options.jobs, error)
        || !number(cl, QStringLiteral("seed"), options.seed, error)
        || !number(cl, QStringLiteral("companies"), options.companies, error)
        || !number(cl, QStringLiteral("printers"), options.printers, error)
        || !number(cl, QStringLiteral("users"), options.users, error)
        || !number(cl, QStringLiteral("days"), options.days, error))
        return printErr(error), 2;
    if (cl.options.contains(QStringLiteral("end"))) {
        options.lastDay = QDate::fromString(cl.options.value(QStringLiteral("end")), Qt::ISODate);
        if (!options.lastDay.isValid())
            return printErr(QStringLiteral("--end needs a date written yyyy-MM-dd.")), 2;
    }
    DataSource source;
    std::unique_ptr<DataConnection> c;
    if (const int exit = openDatabase(cl, Missing::Create, source, c))
        return exit;
    QElapsedTimer timer;
    timer.start();
    ProgressLine progress(cl.quiet, QStringLiteral("jobs"));
    DemoSummary s;
    if (DataResult e = GenerateDemoData(
            *c, options, &s, [&](qint64 done, qint64 total) { return progress(done, total); }))
        return progress.end(), fail(*e);
    progress.end();
    printOut(QStringLiteral("Added %1, %2, %3, %4, %5 (%6) and %7 (%8, %9 to %10) to %11 in %12 s.")
                 .arg(counted(s.companies, "company", "companies"),
                     counted(s.printers, "printer", "printers"),
                     counted(s.devices, "copier or multifunction device",
                         "copiers and multifunction devices"),
                     counted(s.users, "user", "users"),
                     counted(s.groups, "administration group", "administration groups"),
                     counted(s.memberships, "membership", "memberships"),
                     counted(s.jobs, "print job", "print jobs"), counted(s.pages, "page", "pages"),
                     s.firstDay.toString(Qt::ISODate))
                 .arg(s.lastDay.toString(Qt::ISODate), source.description())
                 .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
    return 0;
}

int runImport(const CommandLine &cl)
{
    QString error;
    if (!checkOptions(cl, { QStringLiteral("company") }, 1, error))
        return printErr(error), 2;
    int company = 0;
    if (!number(cl, QStringLiteral("company"), company, error))
        return printErr(error), 2;
    if (cl.options.contains(QStringLiteral("company")) && company <= 0)
        return printErr(QStringLiteral("--company needs a company id above 0.")), 2;
    const QString path = cl.positional.first();
    DataSource source;
    std::unique_ptr<DataConnection> c;
    if (const int exit = openDatabase(cl, Missing::AsConfigured, source, c))
        return exit;
    ProgressLine progress(cl.quiet, QString());
    CupsImportSummary s;
    DataResult e = ImportCupsPageLog(
        *c, path, company, s, [&](qint64 done, qint64 total) { return progress(done, total); });
    progress.end();
    if (e) {
        if (e->Number() == dataErrInvalid && e->Description().contains(QLatin1String("companies")))
            e->setDescription(e->Description() + QStringLiteral(" Use --company ID."));
        return fail(*e);
    }
    // Skipped lines are reported even though the rest went in; the summary says how many.
    const QString name = QFileInfo(path).fileName();
    for (const CupsLineProblem &p : std::as_const(s.problems))
        printErr(QStringLiteral("%1:%2: line skipped: %3").arg(name).arg(p.line).arg(p.reason));
    printOut(QStringLiteral("Imported %1 jobs (%2 pages) into company %3; created %4 printers and "
                            "%5 users; %6 jobs were already imported; %7 lines skipped.")
                 .arg(s.jobs)
                 .arg(s.pages)
                 .arg(s.companyId)
                 .arg(s.printers)
                 .arg(s.users)
                 .arg(s.alreadyImported)
                 .arg(s.skippedLines));
    return 0;
}

int runInfo(const CommandLine &cl)
{
    QString error;
    if (!checkOptions(cl, {}, 0, error))
        return printErr(error), 2;
    DataSource source;
    if (!sourceFor(cl, false, source, error))
        return printErr(error), 2;
    source.createIfMissing = false;
    DataConnection c(source);
    if (const int exit = openToLook(c, QStringLiteral("kv6data init")))
        return exit;
    DatabaseInfo info;
    if (DataResult e = ReadDatabaseInfo(c, info))
        return fail(*e);
    QString schema = QString::number(info.schemaVersion);
    if (info.schemaVersion < CurrentSchemaVersion)
        schema += QStringLiteral(" (older than this program's %1; \"kv6data init\" upgrades it)")
                      .arg(CurrentSchemaVersion);
    else if (info.schemaVersion > CurrentSchemaVersion)
        schema += QStringLiteral(" (newer than this program's %1)").arg(CurrentSchemaVersion);
    QString where = source.description();
    if (info.fileSize >= 0)
        where += QStringLiteral(" (%1 MB)").arg(double(info.fileSize) / 1048576.0, 0, 'f', 1);
    printOut(QStringLiteral("Database:              ") + where);
    printOut(QStringLiteral("Engine:                ") + info.engine);
    printOut(QStringLiteral("Schema version:        ") + schema);
    printOut(QStringLiteral("Companies:             %1").arg(info.companies));
    printOut(QStringLiteral("Printers:              %1").arg(info.printers));
    printOut(QStringLiteral("Copiers and MFDs:      %1").arg(info.devices));
    printOut(QStringLiteral("Users:                 %1").arg(info.users));
    printOut(QStringLiteral("Administration groups: %1 (%2 memberships)")
                 .arg(info.groups)
                 .arg(info.memberships));
    printOut(QStringLiteral("Print jobs:            %1 (%2 pages, %3 in colour)")
                 .arg(info.jobs)
                 .arg(info.pages)
                 .arg(info.colorPages));
    printOut(QStringLiteral("Date span:             ")
        + (info.jobs == 0 ? QStringLiteral("no jobs")
                          : QStringLiteral("%1 to %2").arg(info.firstJob, info.lastJob)));
    return 0;
}

// Where the configured connection comes from, as ConfiguredDataSource looks for it.
QString configuredOrigin(DataSource &source, QString &error)
{
    if (!qEnvironmentVariableIsEmpty("KV6_DATABASE")) {
        ResolveDataSource(std::nullopt, source, error);
        return QStringLiteral("the KV6_DATABASE environment variable");
    }
    if (ReadStoredDataSource(source, error))
        return QStringLiteral("the stored connection");
    source = DefaultDataSource();
    return error.isEmpty() ? QStringLiteral("the default file") : QString();
}

int runConnect(const CommandLine &cl)
{
    QString error;
    if (cl.options.contains(QStringLiteral("db")))
        return printErr(QStringLiteral("connect takes the URL as its argument, not --db.")), 2;
    if (!checkOptions(cl, {}, cl.show ? 0 : 1, error))
        return printErr(error), 2;
    if (cl.show) {
        DataSource source;
        const QString origin = configuredOrigin(source, error);
        if (origin.isEmpty())
            return printErr(error), 1;
        printOut(QStringLiteral("Connection: ") + source.toUrl());
        printOut(QStringLiteral("Database:   ") + source.description());
        printOut(QStringLiteral("From:       ") + origin);
        if (!source.isSQLite())
            printOut(QStringLiteral("Password:   ")
                + (source.password.isEmpty() ? QStringLiteral("not set (~/.pgpass or PGPASSFILE)")
                                             : QStringLiteral("set")));
        return 0;
    }
    DataSource source;
    if (!DataSource::fromUrl(cl.positional.first(), source, error))
        return printErr(error), 2;
    // Only a connection that works is kept; a typing mistake must not stop every scheduled run.
    DataConnection c(source);
    if (const int exit = openToLook(c, QStringLiteral("kv6data init --db URL")))
        return exit;
    c.Close();
    if (!StoreDataSource(source, error))
        return printErr(error), 1;
    printOut(QStringLiteral("Stored the connection to %1.").arg(source.description()));
    if (!qEnvironmentVariableIsEmpty("KV6_DATABASE"))
        printErr(QStringLiteral("KV6_DATABASE is set and goes first in this environment."));
    return 0;
}

// The password given with --mail-password, read from standard input for "-".
bool mailPassword(const CommandLine &cl, QString &password, QString &error)
{
    password = cl.options.value(QStringLiteral("mail-password"));
    if (password != QLatin1String("-"))
        return true;
    char line[1024];
    if (!std::fgets(line, sizeof line, stdin)) {
        error = QStringLiteral("--mail-password - found nothing on standard input.");
        return false;
    }
    password = QString::fromLocal8Bit(line);
    while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    return true;
}

int runSettings(const CommandLine &cl)
{
    QString error;
    if (!checkOptions(cl,
            { QStringLiteral("mail-server"), QStringLiteral("mail-port"),
                QStringLiteral("mail-user"), QStringLiteral("mail-password"),
                QStringLiteral("decimals") },
            0, error))
        return printErr(error), 2;
    int port = 25;
    int decimals = 2;
    if (!number(cl, QStringLiteral("mail-port"), port, error)
        || !number(cl, QStringLiteral("decimals"), decimals, error))
        return printErr(error), 2;
    if (port < 1 || port > 65535)
        return printErr(QStringLiteral("--mail-port needs a port from 1 to 65535.")), 2;
    if (decimals < 0 || decimals > 10)
        return printErr(QStringLiteral("--decimals needs a whole number from 0 to 10.")), 2;
    QString password;
    if (!mailPassword(cl, password, error))
        return printErr(error), 2;
    DataSource source;
    std::unique_ptr<DataConnection> c;
    if (const int exit = openDatabase(cl, Missing::Refuse, source, c))
        return exit;
    SuiteSettings s;
    if (DataResult e = DataSettings::GetSuiteSettings(*c, s))
        return fail(*e);
    const auto given = [&](const char *name) { return cl.options.contains(QLatin1String(name)); };
    if (given("mail-server"))
        s.SetMailServer(cl.options.value(QStringLiteral("mail-server")).trimmed());
    if (given("mail-port"))
        s.SetMailPort(port);
    if (given("mail-user"))
        s.SetMailUserName(cl.options.value(QStringLiteral("mail-user")).trimmed());
    if (given("mail-password"))
        s.SetMailPassword(password);
    if (given("decimals"))
        s.SetDefaultDecimals(decimals);
    if (given("mail-server") || given("mail-port") || given("mail-user") || given("mail-password")
        || given("decimals")) {
        if (DataResult e = DataSettings::SaveSuiteSettings(*c, s))
            return fail(*e);
    }
    printOut(QStringLiteral("Database:      ") + c->Description());
    printOut(QStringLiteral("Mail server:   ")
        + (s.MailServer().isEmpty() ? QStringLiteral("(none: reports cannot be scheduled)")
                                    : s.MailServer()));
    printOut(QStringLiteral("Mail port:     %1").arg(s.MailPort()));
    printOut(QStringLiteral("Mail user:     ")
        + (s.MailUserName().isEmpty() ? QStringLiteral("(none: mail is sent without a login)")
                                      : s.MailUserName()));
    printOut(QStringLiteral("Mail password: ")
        + (s.MailPassword().isEmpty() ? QStringLiteral("not set") : QStringLiteral("set")));
    printOut(QStringLiteral("Decimals:      %1").arg(s.DefaultDecimals()));
    printOut(QStringLiteral("Report logo:   ")
        + (s.HasReportLogo() ? QStringLiteral("the suite's own") : QStringLiteral("none")));
    return 0;
}

int runSummaries(const CommandLine &cl)
{
    QString error;
    if (!checkOptions(cl, summaryFlags, 0, error))
        return printErr(error), 2;
    const bool rebuild = cl.options.contains(QStringLiteral("rebuild"));
    if (rebuild == cl.options.contains(QStringLiteral("check")))
        return printErr(QStringLiteral("summaries needs either --check or --rebuild.")), 2;
    DataSource source;
    std::unique_ptr<DataConnection> c;
    if (const int exit = openDatabase(cl, Missing::Refuse, source, c))
        return exit;
    QElapsedTimer timer;
    timer.start();
    if (rebuild) {
        if (DataResult e = RebuildSummaries(*c))
            return fail(*e);
        printOut(QStringLiteral("Rebuilt the summaries of %1 in %2 s.")
                     .arg(source.description())
                     .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
        return 0;
    }
    QStringList differences;
    if (DataResult e = CheckSummaries(*c, differences))
        return fail(*e);
    for (const QString &line : std::as_const(differences))
        printOut(line);
    if (!differences.isEmpty())
        return printErr(QStringLiteral("%1 summary rows differ from the jobs; \"kv6data "
                                       "summaries --rebuild\" recomputes them.")
                            .arg(differences.size())),
               1;
    printOut(QStringLiteral("The summaries of %1 agree with the jobs (checked in %2 s).")
                 .arg(source.description())
                 .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kv6data"));
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane 6"));
    return RunGuarded("kv6data", [] {
        CommandLine cl;
        QString error;
        if (!parse(QCoreApplication::arguments(), cl, error)) {
            printErr(error + QStringLiteral(" See kv6data --help."));
            return 2;
        }
        if (cl.help || cl.command == QLatin1String("help")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (cl.command == QLatin1String("init"))
            return runInit(cl);
        if (cl.command == QLatin1String("demo"))
            return runDemo(cl);
        if (cl.command == QLatin1String("import-cups"))
            return runImport(cl);
        if (cl.command == QLatin1String("info"))
            return runInfo(cl);
        if (cl.command == QLatin1String("connect"))
            return runConnect(cl);
        if (cl.command == QLatin1String("settings"))
            return runSettings(cl);
        if (cl.command == QLatin1String("summaries"))
            return runSummaries(cl);
        printErr(cl.command.isEmpty()
                ? QStringLiteral("no command given. See kv6data --help.")
                : QStringLiteral("unknown command \"%1\". See kv6data --help.").arg(cl.command));
        return 2;
    });
}
