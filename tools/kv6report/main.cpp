// kv6report: builds one catalogue or saved report, or a proposal, and writes it as PDF, CSV,
// HTML or text, without a window — for shell scripts and cron. A thin shell over the libraries.

#include "app/branding.h"
#include "app/startup.h"
#include "base/dialogs.h"
#include "base/langstrings.h"
#include "base/paths.h"
#include "base/startupvalues.h"
#include "dataaccess/dataaccessglobal.h"
#include "dataaccess/dataconnection.h"
#include "dataaccess/datasettings.h"
#include "groups/analysis.h"
#include "mainguard/mainguard.h"
#include "proposal/proposal.h"
#include "proposal/proposalrender.h"
#include "render/reportoutput.h"
#include "report/dateselector.h"
#include "report/report.h"
#include "report/reportcatalogue.h"
#include "report/reportcsv.h"
#include "report/runsettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>

using namespace kv6;

namespace {

const char *const usage
    = R"(Usage: kv6report [OPTIONS] (--report NAME | --saved FILE | --proposal FILE) -o OUT
       kv6report [--db URL] --list

Builds one report or proposal and writes it to OUT; the extension chooses the format: .pdf,
.csv, .htm (or .html), .txt (a proposal: .pdf, .htm or .txt).

  --report NAME      A catalogue report, by name (see --list) or definition file name.
  --saved FILE       A saved report (a bare name is looked up in the saved-reports folder).
  --proposal FILE    A proposal (.prp, looked up the same way): a title page, contents and
                     every report of it in one document. The dates, groups, filters,
                     estimated costs and decimals below replace the proposal's own.
  --definitions DIR  Take the catalogue from DIR instead of the installed one (for authors of
                     report definitions).
  --db URL           A SQLite file or postgresql://user:password@host:port/dbname; without
                     it, the configured connection (KV6_DATABASE, else the default file).
                     Leave the password out (it shows in ps): PostgreSQL then reads it from
                     ~/.pgpass, or the file PGPASSFILE names.
  --company ID       The company to report on (default: all companies, -1).
  --from DATE --to DATE
                     The date range, yyyy-MM-dd or the locale's short date.
  --period N         A named period instead: 0 all dates, 1 today, 2 yesterday, 3 this week,
                     4 last week, 5 this month, 6 last month, 7 this quarter, 8 last quarter,
                     9 this year, 10 last year.
  --top N            The size of a top-N list (not for proposals).
  --groups FILE      Take users' and printers' groups and filters from a group file.
  --admin-groups     Group users and printers by the database's administration groups
                     (departments, floors).
  --no-filters       Include every user and printer.
  --no-groups        Show users and printers one by one instead of by group.
  --est-costs        Use the printers' estimated costs per page.
  --decimals N       Decimals shown for costs.
  --sort EXPR        Sort the rows, e.g. "TotalPages DESC" (not for proposals).
  --cover            Start with a page describing the report and its settings (not for
                     proposals).
  --quiet            No progress on standard error.
  --list             Show the catalogue: its folders and report names.
  -h, --help         Show this text.

Exit status: 0 written, 1 the build or the output failed, 2 a wrong command line, 3 an unknown
report or a saved report or proposal that cannot be used, 4 the report (or a report of the
proposal) has no data.
)";

enum Exit : int { ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitUnknown = 3, ExitNoData = 4 };

// Errors are one line, so that cron mail and shell scripts read them at a glance.
int fail(int code, const QString &text)
{
    std::fprintf(stderr, "kv6report: %s\n", qPrintable(text.simplified()));
    return code;
}

// The usage text above describes the options; the parser only reads them.
const char *const valueOptions[] = { "db", "report", "saved", "proposal", "company", "from", "to",
    "period", "top", "groups", "decimals", "sort", "o", "definitions" };
const char *const flagOptions[]
    = { "no-filters", "no-groups", "est-costs", "cover", "admin-groups", "quiet", "list" };

class CommandLine
{
public:
    bool parse(const QStringList &args, QString &error)
    {
        for (const char *name : valueOptions)
            m_parser.addOption(
                QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("value")));
        for (const char *name : flagOptions)
            m_parser.addOption(QCommandLineOption(QLatin1String(name), QString()));
        m_parser.addOption(
            QCommandLineOption({ QStringLiteral("h"), QStringLiteral("help") }, QString()));
        if (!m_parser.parse(args)) {
            error = m_parser.errorText();
            return false;
        }
        if (!m_parser.positionalArguments().isEmpty()) {
            error = QStringLiteral("Unexpected argument \"%1\".")
                        .arg(m_parser.positionalArguments().constFirst());
            return false;
        }
        return true;
    }
    bool has(const char *name) const { return m_parser.isSet(QLatin1String(name)); }
    QString value(const char *name) const { return m_parser.value(QLatin1String(name)); }

    // A whole number from min to max; nullopt with the message otherwise.
    std::optional<int> integer(const char *name, int min, int max, QString &error) const
    {
        bool ok = false;
        const int n = value(name).trimmed().toInt(&ok);
        if (ok && n >= min && n <= max)
            return n;
        error = QStringLiteral("--%1 needs a whole number from %2 to %3.")
                    .arg(QLatin1String(name))
                    .arg(min)
                    .arg(max);
        return std::nullopt;
    }

private:
    QCommandLineParser m_parser;
};

// The run settings the command line gives; false with the message for a wrong value.
bool runSettings(const CommandLine &cl, ReportRunSettings &settings, QString &error)
{
    if (cl.has("company")) {
        const auto n = cl.integer("company", -1, INT_MAX, error);
        if (!n)
            return false;
        settings.companyId = *n;
    }
    if (cl.has("from")) {
        settings.from = ReadReportDate(cl.value("from"));
        settings.to = ReadReportDate(cl.value("to"));
        if (!settings.from.isValid() || !settings.to.isValid()) {
            error = QStringLiteral("--from and --to need dates written yyyy-MM-dd.");
            return false;
        }
    }
    if (cl.has("period")) {
        settings.period
            = cl.integer("period", clsDateSelector::AllDates, clsDateSelector::LastYear, error);
        if (!settings.period)
            return false;
    }
    if (cl.has("top")) {
        settings.top = cl.integer("top", 1, 1000000, error);
        if (!settings.top)
            return false;
    }
    return true;
}

int listCatalogue(const ReportCatalogue &catalogue)
{
    for (const QString &position : catalogue.TreePositions()) {
        const QList<CatalogueFolder> folders = CatalogueFolders(position);
        QStringList path;
        for (const CatalogueFolder &f : folders)
            path << f.text;
        std::printf("%s\n",
            qPrintable(
                path.isEmpty() ? QStringLiteral("(top)") : path.join(QStringLiteral(" / "))));
        for (const ReportPtr &r : catalogue.ReportsAt(position))
            std::printf("    %-40s %s\n", qPrintable(r->Name()), qPrintable(r->DisplayName()));
    }
    for (const ReportCatalogue::Failure &f : catalogue.Failures())
        std::fprintf(stderr, "kv6report: %s was skipped: %s\n", qPrintable(f.fileName),
            qPrintable(f.error.simplified()));
    return ExitOk;
}

// Proposal progress as lines on standard error: the report being built or laid out.
class StderrProgress : public IProposalProgress
{
public:
    explicit StderrProgress(bool quiet)
        : m_quiet(quiet)
    { }
    bool Cancelled() const override { return false; }
    void Initialize(int reportCount, QWidget *owner) override
    {
        Q_UNUSED(reportCount);
        Q_UNUSED(owner);
    }
    void UpdateProgress(int level, const QString &text, int value, int maximum) override
    {
        if (m_quiet || level != 1 || text.isEmpty() || text == m_last)
            return;
        m_last = text;
        if (value > 0 && maximum > 0)
            std::fprintf(stderr, "%d/%d %s\n", value, maximum, qPrintable(text));
        else
            std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    void Increment(int level) override { Q_UNUSED(level); }
    void Shutdown() override { }

private:
    bool m_quiet;
    QString m_last;
};

DataResult initializeAnalysis(
    const CommandLine &cl, DataConnection &connection, int companyId, clsAnalysis &analysis)
{
    analysis.setShowProgress(false);
    return cl.has("groups")      ? analysis.InitializeFromGroupFile(connection, cl.value("groups"))
        : cl.has("admin-groups") ? analysis.InitializeFromAdminGroups(connection, companyId)
                                 : analysis.InitializeDefault(connection, companyId);
}

int runProposal(const CommandLine &cl, DataConnection &connection, const ReportRunSettings &runWith,
    std::optional<int> decimals, const QString &out, OutputFormat format)
{
    const bool quiet = cl.has("quiet");
    clsProposal proposal;
    QString message;
    if (!proposal.LoadUserDefined(runWith.companyId, cl.value("proposal"), message))
        return fail(ExitUnknown, message);
    if (runWith.from.isValid()) {
        if (runWith.from > runWith.to)
            return fail(ExitUsage, GetLangString(901));
        proposal.SetDateSelectType(clsDateSelector::CustomRange);
        proposal.SetFromDate(runWith.from);
        proposal.SetToDate(runWith.to);
    } else if (runWith.period) {
        QDate from, to;
        clsDateSelector::CalculateDateFromType(*runWith.period, from, to);
        proposal.SetDateSelectType(*runWith.period);
        proposal.SetFromDate(from);
        proposal.SetToDate(to);
    }
    if (cl.has("no-filters"))
        proposal.SetUseFilters(false);
    if (cl.has("no-groups"))
        proposal.SetUseGroups(false);
    if (cl.has("est-costs"))
        proposal.SetUseEstCosts(true);
    if (decimals)
        proposal.SetNumDecimals(qint16(*decimals));
    for (const ReportPtr &report : proposal.Reports())
        proposal.PrepareReport(*report, runWith.companyId);

    clsAnalysis analysis;
    if (const DataResult e = initializeAnalysis(cl, connection, runWith.companyId, analysis))
        return fail(ExitFailed, e->Description());
    StderrProgress progress(quiet);
    const ProposalOutcome built = BuildProposalData(proposal, &analysis, connection, &progress);
    if (built.result == ProposalOutcome::NoReports)
        return fail(ExitUnknown, built.error);
    if (built.result == ProposalOutcome::NoData)
        return fail(ExitNoData,
            QStringLiteral("The report \"%1\" of the proposal has no data for these settings.")
                .arg(built.report));
    if (built.result != ProposalOutcome::Done)
        return fail(ExitFailed,
            QStringLiteral("The report \"%1\" could not be built: %2")
                .arg(built.report, built.error));

    RenderOptions render;
    render.databaseDescription = connection.Description();
    const ProposalOutcome written = RenderProposalToFile(proposal, render, &progress, out, format);
    if (written.result != ProposalOutcome::Done)
        return fail(ExitFailed,
            QStringLiteral("%1 could not be written%2: %3")
                .arg(QDir::toNativeSeparators(out),
                    written.report.isEmpty()
                        ? QString()
                        : QStringLiteral(" (the report \"%1\")").arg(written.report),
                    written.error));
    if (!quiet)
        std::fprintf(stderr, "Wrote %s\n", qPrintable(QDir::toNativeSeparators(out)));
    return ExitOk;
}

int run(const CommandLine &cl)
{
    QString error;
    if (cl.has("help")) {
        std::fputs(usage, stdout);
        return ExitOk;
    }
    const bool list = cl.has("list");
    const bool byName = cl.has("report");
    const bool bySaved = cl.has("saved");
    const bool byProposal = cl.has("proposal");
    const QString out = cl.value("o");
    if (!list) {
        if (int(byName) + int(bySaved) + int(byProposal) != 1)
            return fail(ExitUsage,
                QStringLiteral("Give either --report NAME, --saved FILE or --proposal FILE. "
                               "See kv6report --help."));
        if (out.isEmpty())
            return fail(ExitUsage, QStringLiteral("Give the output file with -o OUT."));
    }
    const OutputFormat format = engine::outputFormatForPath(out);
    if (!list && format == OutputFormat::Unknown)
        return fail(ExitUsage,
            QStringLiteral("The output file must end in .pdf, .csv, .htm, .html or .txt: %1")
                .arg(out));
    if (byProposal && format == OutputFormat::Csv)
        return fail(
            ExitUsage, QStringLiteral("A proposal is written as .pdf, .htm or .txt: %1").arg(out));
    if (byProposal && (cl.has("top") || cl.has("sort") || cl.has("cover")))
        return fail(ExitUsage, QStringLiteral("--top, --sort and --cover are for single reports."));
    if (cl.has("from") != cl.has("to"))
        return fail(ExitUsage, QStringLiteral("--from and --to go together."));
    if (cl.has("from") && cl.has("period"))
        return fail(ExitUsage, QStringLiteral("Give either --from/--to or --period, not both."));
    ReportRunSettings runWith;
    runWith.keepStored = bySaved || byProposal;
    if (!runSettings(cl, runWith, error))
        return fail(ExitUsage, error);
    std::optional<int> decimals;
    if (cl.has("decimals")) {
        decimals = cl.integer("decimals", 0, 10, error);
        if (!decimals)
            return fail(ExitUsage, error);
    }
    const bool quiet = cl.has("quiet");

    ResolveFolders();
    // The tools live in bin/, beside the program folder that holds the definitions.
    SetStartupValue(&StartupValues::DefinitionsFolder,
        cl.has("definitions")
            ? QDir(cl.value("definitions")).absolutePath()
            : QDir(ProgramFolder() + QStringLiteral("/../reporter/reports")).absolutePath());
    LoadLanguage(QStringLiteral("kv6reprt"));
    CreateBranding(CommonFolder());
    ResetReportBranding();

    DataSource source;
    if (!ResolveDataSource(
            cl.has("db") ? std::optional<QString>(cl.value("db")) : std::nullopt, source, error))
        return fail(ExitUsage, error);
    std::unique_ptr<DataConnection> connection;
    QVariant version;
    if (DataResult e = OpenDataConnection(source, true, version, connection))
        return fail(ExitFailed, e->Description());
    SuiteSettings settings;
    DataSettings::GetSuiteSettings(*connection, settings);
    // The suite's own logo, when it has one, replaces the built-in one on every report.
    ApplyUserReportLogo(settings.ReportLogo());

    if (byProposal)
        return runProposal(cl, *connection, runWith, decimals, out, format);

    CatalogueOptions options;
    options.databaseType = source.type;
    options.reportFailures = false;
    ReportCatalogue catalogue;
    if (list || byName)
        catalogue.Load(options);
    if (list)
        return listCatalogue(catalogue);

    ReportPtr report;
    if (byName) {
        report = catalogue.Find(cl.value("report"));
        if (!report)
            return fail(ExitUnknown,
                QStringLiteral("There is no report \"%1\" in the catalogue (see kv6report --list).")
                    .arg(cl.value("report")));
    } else {
        report = std::make_shared<clsReport>();
        QString message;
        if (!report->LoadUserDefined(runWith.companyId, cl.value("saved"), message))
            return fail(ExitUnknown, message);
    }
    if (!ApplyRunSettings(*report, runWith, error))
        return fail(ExitUsage, error);
    if (cl.has("no-filters"))
        report->SetUseFilters(false);
    if (cl.has("no-groups"))
        report->SetUseGroups(false);
    if (cl.has("est-costs"))
        report->SetUseEstCosts(true);
    if (decimals)
        report->SetNumDecimals(qint16(*decimals));
    if (cl.has("sort"))
        report->SetSort(cl.value("sort"));

    clsAnalysis analysis;
    if (const DataResult loaded = initializeAnalysis(cl, *connection, runWith.companyId, analysis))
        return fail(ExitFailed, loaded->Description());

    QString lastText;
    QObject::connect(report.get(), &clsReport::UpdateProgress,
        [&](const QString &text, int position, int maximum) {
            if (quiet || text.isEmpty())
                return;
            if (text != lastText)
                std::fprintf(stderr, "%s\n", qPrintable(text));
            lastText = text;
            Q_UNUSED(position);
            Q_UNUSED(maximum);
        });
    if (DataResult e = report->BuildReportDataSet(&analysis, *connection))
        return fail(ExitFailed,
            QStringLiteral("The report \"%1\" could not be built: %2")
                .arg(report->Caption(), e->Description()));
    const RecordsetPtr data = report->ReportData();
    if (!data || data->RecordCount() == 0)
        return fail(ExitNoData,
            QStringLiteral("The report \"%1\" has no data for these settings.")
                .arg(report->Caption()));
    if (!quiet)
        std::fprintf(stderr, "%d rows\n", data->RecordCount());

    bool written = false;
    if (format == OutputFormat::Csv) {
        written = WriteReportCsv(data, out, &error);
    } else {
        RenderOptions render;
        render.printCover = cl.has("cover");
        render.databaseDescription = connection->Description();
        render.progress = [&](int page) {
            if (!quiet)
                std::fprintf(stderr, "page %d\n", page);
            return true;
        };
        written = RenderReportToFile(*report, out, format, render, &error);
    }
    if (!written)
        return fail(ExitFailed,
            QStringLiteral("%1 could not be written: %2")
                .arg(QDir::toNativeSeparators(out), error));
    if (!quiet)
        std::fprintf(stderr, "Wrote %s\n", qPrintable(QDir::toNativeSeparators(out)));
    return ExitOk;
}

} // namespace

int main(int argc, char **argv)
{
    SelectHeadlessPlatform();
    // Rendering needs fonts and pictures, so a GUI application on the offscreen platform.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kv6report"));
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane 6"));

    // Nothing may wait for a click here: every message goes to standard error instead.
    SilentDialogs silent([](const MessageRequest &m) {
        std::fprintf(stderr, "kv6report: %s\n", qPrintable(m.text.simplified()));
    });
    ScopedDialogProvider quietDialogs(&silent);
    return RunGuarded("kv6report", [] {
        CommandLine cl;
        QString error;
        if (!cl.parse(QCoreApplication::arguments(), error))
            return fail(ExitUsage, error + QStringLiteral(" See kv6report --help."));
        return run(cl);
    });
}
