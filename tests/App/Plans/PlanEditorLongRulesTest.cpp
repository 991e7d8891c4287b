#include "Platform/CommandLineLimit.h"
#include "Storage/RepositoryBackend.h"
#include "Support/ScopedEnvironment.h"
#include "Views/Plans/PlanEditorExclusionsTabState.h"
#include "Views/Plans/PlanEditorSheetState.h"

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

} // namespace
} // namespace halvet
