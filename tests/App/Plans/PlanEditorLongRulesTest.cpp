#include "Platform/CommandLineLimit.h"
#include "Storage/RepositoryBackend.h"
#include "Support/ScopedEnvironment.h"
#include "Views/Plans/PlanEditorExclusionsTabState.h"
#include "Views/Plans/PlanEditorSheetState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// An editor of a new plan of "/srv/proj" to one location, with no rule but those typed.
struct LongRulesEditor
{
    PlanEditorSheetState sheet;

    explicit LongRulesEditor(AppLanguage language = AppLanguage::en)
    {
        const RepositoryProfile nas{QUuid::createUuid(), QStringLiteral("NAS"), RepositoryBackend::local(QStringLiteral("/srv/nas")),
                                    QUuid::createUuid()};
        PlanEditorSheetState::Inputs inputs;
        inputs.language = language;
        inputs.repositories = {nas};
        inputs.connectionStatus = [](const RepositoryProfile &) { return LocationConnectionStatus::connected(); };
        sheet.setInputs(inputs);
        sheet.setDraft(PlanDraft(std::nullopt, nas.id, QString()));
        sheet.editDraft([](PlanDraft &draft) { draft.sources = {QStringLiteral("/srv/proj")}; });
        sheet.exclusions()->setDevCaches(false);
        sheet.exclusions()->setSizeLimitIndex(0);
    }
};

// A rule restic would receive as an argument longer than the system lets one be is refused where
// it is typed, named by its start; one of the most bytes allowed is taken. Bytes count, not
// characters, and a rule written from "~" counts with the home folder in its place.
TEST(PlanEditorLongRulesTest, ARuleLongerThanOneArgumentMayBeIsRefusedNamingItsStart)
{
    LongRulesEditor editor;
    PlanEditorExclusionsTabState &exclusions = *editor.sheet.exclusions();
    exclusions.setLiveTestPath(QStringLiteral("/srv/proj/a.txt"));
    const qsizetype limit = CommandLineLimit::maxArgumentBytes();
    const QString home = QStringLiteral("/home/long-rules");
    const test::ScopedEnvironment homeFolder("HOME", home);
    const QString tooLongText =
        QStringLiteral("… (too long: a rule holds at most %1 bytes)").arg(limit);

    const struct
    {
        const char *name;
        QString rule;
        bool refused;
    } cases[] = {
        {"the most bytes allowed", QStringLiteral("a").repeated(limit), false},
        {"one byte more", QStringLiteral("a").repeated(limit + 1), true},
        {"characters of three bytes each", QStringLiteral("日").repeated(limit / 3 + 1), true},
        {"the same characters within the limit", QStringLiteral("日").repeated(limit / 3), false},
        {"from the home folder", QStringLiteral("~/") + QStringLiteral("b").repeated(limit - home.size()), true},
        {"from the home folder within the limit", QStringLiteral("~/") + QStringLiteral("b").repeated(limit - home.size() - 1),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        editor.sheet.setActiveTabIndex(2);
        exclusions.setCustomGlobsText(QStringLiteral("*.bak\n  ") + c.rule + QStringLiteral("  \n"));
        const QString named = QStringLiteral("Invalid rule: ") + c.rule.left(40) + tooLongText;
        EXPECT_EQ(editor.sheet.canSave(), !c.refused);
        EXPECT_EQ(exclusions.refusedRulesText(), c.refused ? named : QString());
        EXPECT_EQ(exclusions.verdictText(),
                  c.refused ? QStringLiteral("Correct the invalid rule above first") : QStringLiteral("Included in backup"));
        EXPECT_EQ(exclusions.refusedRuleLineStarts(), c.refused ? QList<int>{8} : QList<int>{});
    }

    LongRulesEditor chinese(AppLanguage::zhHans);
    chinese.sheet.exclusions()->setCustomGlobsText(QStringLiteral("日").repeated(limit));
    EXPECT_EQ(chinese.sheet.exclusions()->refusedRulesText(),
              QStringLiteral("无效规则：") + QStringLiteral("日").repeated(40)
                  + QStringLiteral("…（过长：一条规则最多 %1 字节）").arg(limit));
}

// The run passes a rule written through a linked source (a link, a link to a link) under the
// folder the link leads to as well. The editor checks what the run passes once the disk has told
// where the links lead: a rule that fits as typed but not under the longer real path is refused,
// named by its start. Many long rules that each fit are refused at the rule at which together
// they pass what restic's command line may hold, in both languages.
TEST(PlanEditorLongRulesTest, TheRulesAreCheckedAsTheRunPassesThem)
{
    QTemporaryDir scratch;
    const QString root = QFileInfo(scratch.path()).canonicalFilePath();
    const QString real = root + QStringLiteral("/drive-with-a-name-much-longer-than-its-links/Docs");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, root + QStringLiteral("/D")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/D"), root + QStringLiteral("/H")));
    const qsizetype limit = CommandLineLimit::maxArgumentBytes();
    for (const char *linkName : {"/D", "/H"}) {
        SCOPED_TRACE(linkName);
        LongRulesEditor editor;
        PlanEditorExclusionsTabState &exclusions = *editor.sheet.exclusions();
        const QString link = root + QString::fromUtf8(linkName);
        editor.sheet.editDraft([&](PlanDraft &draft) { draft.sources = {link}; });
        const QString head = link + QStringLiteral("/");
        const QString rule = head + QStringLiteral("a").repeated(limit - head.size());
        ASSERT_TRUE(CommandLineLimit::fits(rule));
        exclusions.setCustomGlobsText(QStringLiteral("*.bak\n") + rule);
        const QString named = QStringLiteral("Invalid rule: ") + rule.left(40)
            + QStringLiteral("… (too long: a rule holds at most %1 bytes)").arg(limit);
        EXPECT_TRUE(QTest::qWaitFor([&] { return exclusions.refusedRulesText() == named; }, 5000))
            << exclusions.refusedRulesText().left(200).toStdString();
        EXPECT_FALSE(editor.sheet.canSave());
        EXPECT_EQ(exclusions.refusedRuleLineStarts(), QList<int>{6});
        // The same rule shortened by what the real path adds is what the run can pass.
        const QString fits = head + QStringLiteral("a").repeated(limit - head.size() - (real.size() - link.size()));
        exclusions.setCustomGlobsText(QStringLiteral("*.bak\n") + fits);
        EXPECT_TRUE(QTest::qWaitFor([&] { return exclusions.refusedRulesText().isEmpty(); }, 5000));
        EXPECT_TRUE(editor.sheet.canSave());
    }

    const qsizetype count = CommandLineLimit::maxCommandLineBytes() / 100000 + 1;
    QStringList rules;
    for (qsizetype index = 0; index < count; ++index)
        rules.append(QStringLiteral("%1-").arg(index, 3, 10, QLatin1Char('0')) + QStringLiteral("r").repeated(100000));
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        LongRulesEditor editor(language);
        PlanEditorExclusionsTabState &exclusions = *editor.sheet.exclusions();
        exclusions.setCustomGlobsText(rules.join(QLatin1Char('\n')));
        const QList<int> marked = exclusions.refusedRuleLineStarts();
        ASSERT_EQ(marked.size(), 1);
        const qsizetype at = marked.first() / (rules.first().size() + 1);
        EXPECT_GT(at, 0);
        const QString text = exclusions.refusedRulesText();
        const QString start = (language == AppLanguage::en ? QStringLiteral("Invalid rule: ") : QStringLiteral("无效规则："))
            + rules.at(at).left(40) + QStringLiteral("…");
        EXPECT_TRUE(text.startsWith(start)) << text.toStdString();
        const QString share = text.mid(start.size());
        EXPECT_TRUE(language == AppLanguage::en ? share.startsWith(QStringLiteral(" (too long: the rules together hold at most "))
                                                : share.startsWith(QStringLiteral("（过长：全部规则合计最多 ")))
            << share.toStdString();
        EXPECT_FALSE(editor.sheet.canSave());
        // Without it, the rules before it are taken.
        exclusions.setCustomGlobsText(rules.mid(0, at).join(QLatin1Char('\n')));
        EXPECT_EQ(exclusions.refusedRulesText(), QString());
    }
}

} // namespace
} // namespace halvet
