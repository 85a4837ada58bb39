/*
 * Runs the command-line vCard import without a window. run() checks the arguments, loads the saved
 * session, and previews the file's dates against the account. It prints what happens to each date,
 * then either stops after a dry run or creates the new dates, printing progress and a summary.
 * Every return from run() closes the shared read cache through the scope guard.
 */
#include "ImportCommand.h"

#include "CommandLine.h"
#include "Await.h"
#include "AuthService.h"
#include "ContactsImport.h"
#include "DateFormatter.h"
#include "Error.h"
#include "ImportBody.h"
#include "ReadCache.h"
#include "Startup.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <cstdio>

namespace ImportCommand {
namespace {
const char kOption[] = "--import-vcf";
const char kDryRun[] = "--dry-run";

using CommandLine::print;

// "张伟的生日（阳历 · 3月5日 1990年）"
QString described(const ContactsImport::Candidate &c)
{
    QString text = QStringLiteral("%1（%2）").arg(c.title, DateFormatter::formatEventDate(ContactsImport::asEvent(c)).trimmed());
    if (const QString note = c.note(); !note.isEmpty())
        text += QStringLiteral("，") + note;
    return text;
}
} // namespace

bool requested(int argc, char *argv[]) { return CommandLine::has(argc, argv, kOption); }

int run(int argc, char *argv[])
{
    using namespace ContactsImport;
    // No QGuiApplication: nothing here needs a display.
    QCoreApplication app(argc, argv);
    Startup::identifyApplication();
    // Closed before the application goes, as the export command does.
    const auto closeCache = qScopeGuard([] { ReadCache::instance().close(); });

    QStringList args = QCoreApplication::arguments();
    // removeAll counts every copy, so a repeated --dry-run still takes dry-run mode and leaves
    // none behind for the size check below.
    const bool dryRun = args.removeAll(QLatin1String(kDryRun)) > 0;
    const qsizetype at = args.indexOf(QLatin1String(kOption));
    // Once --dry-run is removed, exactly program, option and file must remain. For example,
    // "vantelo --import-vcf a.vcf --dry-run" leaves 3 entries, while any extra argument gives exit
    // code 2.
    if (at < 0 || at + 1 >= args.size() || args[at + 1].isEmpty() || args.size() != 3) {
        print(stderr, QStringLiteral("用法: vantelo --import-vcf FILE [--dry-run]"));
        return 2;
    }
    const QString file = args[at + 1];

    AuthService &auth = AuthService::instance();
    awaitBlocking(auth.initialize());
    if (!auth.isSignedIn()) {
        print(stderr, QStringLiteral("没有已保存的登录会话，请先在应用中登录"));
        return 1;
    }
    try {
        Preview preview = awaitBlocking(ContactsImport::preview(VCard::readFile(file)));
        for (const VCard::Problem &p : preview.problems)
            print(stderr, QStringLiteral("%1：%2").arg(VCard::describe(p.position, p.name), p.reason));
        std::vector<Candidate> chosen;
        for (const Candidate &c : preview.candidates) {
            switch (c.state) {
            case Candidate::State::Existing:
                print(stdout, QStringLiteral("已存在，跳过: ") + described(c));
                break;
            case Candidate::State::Repeated:
                print(stdout, QStringLiteral("重复，跳过: ") + described(c));
                break;
            case Candidate::State::New:
                if (dryRun)
                    print(stdout, QStringLiteral("将导入: ") + described(c));
                // New dates are collected in both modes, so the limit check below also applies to
                // a dry run.
                chosen.push_back(c);
                break;
            }
        }
        const int candidates = int(preview.candidates.size());
        print(stdout, QStringLiteral("找到 %1 个日期，已存在 %2 个").arg(candidates).arg(preview.existingCount()));
        // This check comes before the dry-run return, so a dry run over the limit also exits with
        // 1.
        if (const QString limit = limitProblem(int(chosen.size()), preview.accountEvents); !limit.isEmpty()) {
            print(stderr, QStringLiteral("导入失败: ") + limit);
            return 1;
        }
        if (dryRun) {
            // Skipped is every non-New candidate. For example, 10 found with 7 chosen gives 3
            // skipped.
            print(stdout, QStringLiteral("试运行：将导入 %1 个，跳过 %2 个").arg(chosen.size()).arg(candidates - int(chosen.size())));
            return 0;
        }
        const ContactsImport::Outcome outcome = awaitBlocking(createAll(chosen, kDefaultReminder, &ImportBody::build, [&](const Progress &p) {
            if (p.failure.isEmpty())
                print(stdout, QStringLiteral("已导入: ") + described(chosen[size_t(p.done - 1)]));
            else
                print(stderr, QStringLiteral("失败: %1: %2").arg(p.title, p.failure));
            return true;
        }));
        // When the network stops the run, the summary goes to stderr and the exit code is 1,
        // whatever the failed count.
        if (outcome.networkStopped) {
            print(stderr, summaryText(outcome, candidates));
            return 1;
        }
        print(stdout, summaryText(outcome, candidates));
        return outcome.failed == 0 ? 0 : 1;
    } catch (const Error &e) {
        print(stderr, QStringLiteral("导入失败: ") + writeFailureText(e));
        return 1;
    }
}

} // namespace ImportCommand
