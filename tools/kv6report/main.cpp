// kv6report: builds one catalogue or saved report and writes it as PDF, CSV, HTML or text,
// without a window — for shell scripts and cron. A thin shell over the report libraries.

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
#include "render/reportoutput.h"
#include "report/dateselector.h"
#include "report/report.h"
#include "report/reportcatalogue.h"
#include "report/reportcsv.h"
#include "vbcore/vbdatetext.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace kv6;

namespace {

const char *const usage = R"(Usage: kv6report [OPTIONS] (--report NAME | --saved FILE) -o OUT
       kv6report [--db URL] --list

Builds one report and writes it to OUT; the extension chooses the format: .pdf, .csv, .htm
(or .html), .txt.

  --report NAME      A catalogue report, by name (see --list) or definition file name.
  --saved FILE       A saved report (a bare name is looked up in the saved-reports folder).
  --definitions DIR  Take the catalogue from DIR instead of the installed one (for authors of
                     report definitions).
  --db URL           A SQLite file or postgresql://user:password@host:port/dbname; without
                     it, the configured connection (KV6_DATABASE, else the default file).
  --company ID       The company to report on (default: all companies, -1).
  --from DATE --to DATE
                     The date range, yyyy-MM-dd or the locale's short date.
  --period N         A named period instead: 0 all dates, 1 today, 2 yesterday, 3 this week,
                     4 last week, 5 this month, 6 last month, 7 this quarter, 8 last quarter,
                     9 this year, 10 last year.
  --top N            The size of a top-N list.
  --groups FILE      Take users' and printers' groups and filters from a group file.
  --admin-groups     Group users and printers by the database's administration groups
                     (departments, floors).
  --no-filters       Include every user and printer.
  --no-groups        Show users and printers one by one instead of by group.
  --est-costs        Use the printers' estimated costs per page.
  --decimals N       Decimals shown for costs.
  --sort EXPR        Sort the rows, e.g. "TotalPages DESC".
  --cover            Start with a page describing the report and its settings.
  --quiet            No progress on standard error.
  --list             Show the catalogue: its folders and report names.
  -h, --help         Show this text.

Exit status: 0 written, 1 the build or the output failed, 2 a wrong command line, 3 an unknown
report or a saved report that cannot be used, 4 the report has no data.
)";

enum Exit : int { ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitUnknown = 3, ExitNoData = 4 };

// Errors are one line, so that cron mail and shell scripts read them at a glance.
int fail(int code, const QString &text)
{
    std::fprintf(stderr, "kv6report: %s\n", qPrintable(text.simplified()));
    return code;
}

struct CommandLine
{
    QHash<QString, QString> values;
    QSet<QString> flags;
};

bool parse(const QStringList &args, CommandLine &cl, QString &error)
{
    static const QStringList withValue = { QStringLiteral("db"), QStringLiteral("report"),
        QStringLiteral("saved"), QStringLiteral("company"), QStringLiteral("from"),
        QStringLiteral("to"), QStringLiteral("period"), QStringLiteral("top"),
        QStringLiteral("groups"), QStringLiteral("decimals"), QStringLiteral("sort"),
        QStringLiteral("o"), QStringLiteral("definitions") };
    static const QStringList flags = { QStringLiteral("no-filters"), QStringLiteral("no-groups"),
        QStringLiteral("est-costs"), QStringLiteral("cover"), QStringLiteral("admin-groups"),
        QStringLiteral("quiet"), QStringLiteral("list"), QStringLiteral("help") };
    for (int i = 1; i < args.size(); ++i) {
        QString a = args.at(i);
        if (a == QLatin1String("-h"))
            a = QStringLiteral("--help");
        if (a == QLatin1String("-o"))
            a = QStringLiteral("--o");
        if (!a.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("Unexpected argument \"%1\".").arg(a);
            return false;
        }
        QString name = a.mid(2);
        QString value;
        const bool inlineValue = name.contains(QLatin1Char('='));
        if (inlineValue) {
            value = name.section(QLatin1Char('='), 1);
            name = name.section(QLatin1Char('='), 0, 0);
        }
        if (withValue.contains(name)) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    error = QStringLiteral("%1 needs a value.")
                                .arg(name == QLatin1String("o") ? QStringLiteral("-o") : a);
                    return false;
                }
                value = args.at(++i);
            }
            cl.values.insert(name, value);
        } else if (flags.contains(name) && !inlineValue) {
            cl.flags.insert(name);
        } else {
            error = QStringLiteral("Unknown option \"%1\".").arg(args.at(i));
            return false;
        }
    }
    return true;
}

bool sourceFor(const CommandLine &cl, DataSource &source, QString &error)
{
    if (cl.values.contains(QStringLiteral("db")))
        return DataSource::fromUrl(cl.values.value(QStringLiteral("db")), source, error);
    const QString url = qEnvironmentVariable("KV6_DATABASE");
    if (!url.isEmpty() && !DataSource::fromUrl(url, source, error)) {
        error = QStringLiteral("KV6_DATABASE: ") + error;
        return false;
    }
    source = ConfiguredDataSource();
    return true;
}

std::optional<int> integer(
    const CommandLine &cl, const QString &name, int min, int max, QString &error)
{
    bool ok = false;
    const int value = cl.values.value(name).trimmed().toInt(&ok);
    if (!ok || value < min || value > max) {
        error = QStringLiteral("--%1 needs a whole number from %2 to %3.")
                    .arg(name)
                    .arg(min)
                    .arg(max);
        return std::nullopt;
    }
    return value;
}

QDate date(const QString &text)
{
    QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (!d.isValid())
        d = VbLocale().toDate(text.trimmed(), ShortDateFormat(VbLocale()));
    return d;
}

ReportPtr findInCatalogue(const ReportCatalogue &catalogue, const QString &wanted)
{
    for (const ReportPtr &r : catalogue.Reports()) {
        if (r->Name().compare(wanted, Qt::CaseInsensitive) == 0
            || r->DisplayName().compare(wanted, Qt::CaseInsensitive) == 0
            || r->FileName().compare(wanted, Qt::CaseInsensitive) == 0
            || QFileInfo(r->FileName()).completeBaseName().compare(wanted, Qt::CaseInsensitive)
                == 0)
            return r;
    }
    return nullptr;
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

// Applies the command line to the report's parameters; false with the message on a bad value.
bool applyParameters(
    clsReport &report, const CommandLine &cl, int companyId, bool fromSaved, QString &error)
{
    const ReportParametersPtr params = report.Parameters();
    bool topSet = false;
    for (int i = 1; params && i <= params->count(); ++i) {
        clsReportParameter &p = **params->item(i);
        switch (p.ParameterType()) {
        case clsReportParameter::CompanyId:
            p.SetValue1(companyId);
            break;
        case clsReportParameter::DateRange: {
            const bool explicitRange = cl.values.contains(QStringLiteral("from"))
                || cl.values.contains(QStringLiteral("to"));
            if (explicitRange) {
                const QDate from = date(cl.values.value(QStringLiteral("from")));
                const QDate to = date(cl.values.value(QStringLiteral("to")));
                if (!from.isValid() || !to.isValid()) {
                    error = QStringLiteral("--from and --to need dates written yyyy-MM-dd.");
                    return false;
                }
                if (from > to) {
                    error = GetLangString(901);
                    return false;
                }
                p.SetValue1(from);
                p.SetValue2(to);
                p.SetValue3(int(clsDateSelector::CustomRange));
            } else if (cl.values.contains(QStringLiteral("period")) || !fromSaved) {
                int type = clsDateSelector::ThisMonth;
                if (cl.values.contains(QStringLiteral("period"))) {
                    const auto n = integer(cl, QStringLiteral("period"), 0, 10, error);
                    if (!n)
                        return false;
                    type = *n;
                } else if (const auto d = clsReportParameter::ToNumber(p.Default());
                           d && *d >= 0 && *d <= 10) {
                    type = int(*d);
                }
                QDate from, to;
                clsDateSelector::CalculateDateFromType(type, from, to);
                p.SetValue1(from);
                p.SetValue2(to);
                p.SetValue3(type);
            }
            break;
        }
        case clsReportParameter::Number:
            if (cl.values.contains(QStringLiteral("top")) && !topSet) {
                const auto n = integer(cl, QStringLiteral("top"), 1, 1000000, error);
                if (!n)
                    return false;
                p.SetValue1(*n);
                topSet = true;
            } else if (!fromSaved) {
                p.SetValue1(p.Default());
            }
            break;
        default:
            if (!fromSaved)
                p.SetValue1(p.Default());
            break;
        }
        if (p.Display() && p.ParameterType() == clsReportParameter::Number) {
            const QString message = p.Validate(p.Value1().toString());
            if (!message.isEmpty()) {
                error = message;
                return false;
            }
        }
    }
    return true;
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

    CommandLine cl;
    QString error;
    if (!parse(QCoreApplication::arguments(), cl, error))
        return fail(ExitUsage, error + QStringLiteral(" See kv6report --help."));
    if (cl.flags.contains(QStringLiteral("help"))) {
        std::fputs(usage, stdout);
        return ExitOk;
    }
    const bool list = cl.flags.contains(QStringLiteral("list"));
    const bool byName = cl.values.contains(QStringLiteral("report"));
    const bool bySaved = cl.values.contains(QStringLiteral("saved"));
    const QString out = cl.values.value(QStringLiteral("o"));
    if (!list) {
        if (byName == bySaved)
            return fail(ExitUsage,
                QStringLiteral("Give either --report NAME or --saved FILE. "
                               "See kv6report --help."));
        if (out.isEmpty())
            return fail(ExitUsage, QStringLiteral("Give the output file with -o OUT."));
    }
    const OutputFormat format = engine::outputFormatForPath(out);
    if (!list && format == OutputFormat::Unknown)
        return fail(ExitUsage,
            QStringLiteral("The output file must end in .pdf, .csv, .htm, .html or .txt: %1")
                .arg(out));
    if (cl.values.contains(QStringLiteral("from")) != cl.values.contains(QStringLiteral("to")))
        return fail(ExitUsage, QStringLiteral("--from and --to go together."));
    if (cl.values.contains(QStringLiteral("from")) && cl.values.contains(QStringLiteral("period")))
        return fail(ExitUsage, QStringLiteral("Give either --from/--to or --period, not both."));
    int companyId = -1;
    if (cl.values.contains(QStringLiteral("company"))) {
        const auto n = integer(cl, QStringLiteral("company"), -1, INT_MAX, error);
        if (!n)
            return fail(ExitUsage, error);
        companyId = *n;
    }
    std::optional<int> decimals;
    if (cl.values.contains(QStringLiteral("decimals"))) {
        decimals = integer(cl, QStringLiteral("decimals"), 0, 10, error);
        if (!decimals)
            return fail(ExitUsage, error);
    }
    const bool quiet = cl.flags.contains(QStringLiteral("quiet"));

    ResolveFolders();
    // The tools live in bin/, beside the program folder that holds the definitions.
    SetStartupValue(&StartupValues::DefinitionsFolder,
        cl.values.contains(QStringLiteral("definitions"))
            ? QDir(cl.values.value(QStringLiteral("definitions"))).absolutePath()
            : QDir(ProgramFolder() + QStringLiteral("/../reporter/reports")).absolutePath());
    LoadLanguage(QStringLiteral("kv6reprt"));
    CreateBranding(CommonFolder());
    ResetReportBranding();

    DataSource source;
    if (!sourceFor(cl, source, error))
        return fail(ExitUsage, error);
    std::unique_ptr<DataConnection> connection;
    QVariant version;
    if (DataResult e = OpenDataConnection(source, true, version, connection))
        return fail(ExitFailed, e->Description());
    SuiteSettings settings;
    DataSettings::GetSuiteSettings(*connection, settings);
    // The suite's own logo, when it has one, replaces the built-in one on every report.
    ApplyUserReportLogo(settings.ReportLogo());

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
        report = findInCatalogue(catalogue, cl.values.value(QStringLiteral("report")));
        if (!report)
            return fail(ExitUnknown,
                QStringLiteral("There is no report \"%1\" in the catalogue (see kv6report --list).")
                    .arg(cl.values.value(QStringLiteral("report"))));
    } else {
        report = std::make_shared<clsReport>();
        QString message;
        if (!report->LoadUserDefined(companyId, cl.values.value(QStringLiteral("saved")), message))
            return fail(ExitUnknown, message);
    }
    if (!applyParameters(*report, cl, companyId, bySaved, error))
        return fail(ExitUsage, error);
    if (cl.flags.contains(QStringLiteral("no-filters")))
        report->SetUseFilters(false);
    if (cl.flags.contains(QStringLiteral("no-groups")))
        report->SetUseGroups(false);
    if (cl.flags.contains(QStringLiteral("est-costs")))
        report->SetUseEstCosts(true);
    if (decimals)
        report->SetNumDecimals(qint16(*decimals));
    if (cl.values.contains(QStringLiteral("sort")))
        report->SetSort(cl.values.value(QStringLiteral("sort")));

    clsAnalysis analysis;
    analysis.setShowProgress(false);
    const DataResult loaded = cl.values.contains(QStringLiteral("groups"))
        ? analysis.InitializeFromGroupFile(*connection, cl.values.value(QStringLiteral("groups")))
        : cl.flags.contains(QStringLiteral("admin-groups"))
        ? analysis.InitializeFromAdminGroups(*connection, companyId)
        : analysis.InitializeDefault(*connection, companyId);
    if (loaded)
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
        render.printCover = cl.flags.contains(QStringLiteral("cover"));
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
