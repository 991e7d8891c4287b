#include "ViewModels/PlanDraft.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(PlanDraftCleaningTest, ExclusionLinesEndAtEveryKindOfLineBreak)
{
    struct Case
    {
        const char *name;
        QString text;
        QStringList expected;
    };
    const QStringList both{QStringLiteral("*.tmp"), QStringLiteral(".DS_Store")};
    const Case cases[] = {
        {"line feeds", QStringLiteral("*.tmp\n.DS_Store"), both},
        {"carriage return and line feed", QStringLiteral("*.tmp\r\n.DS_Store\r\n"), both},
        {"carriage returns alone", QStringLiteral("*.tmp\r.DS_Store"), both},
        {"line separator", QStringLiteral("*.tmp") + QChar(0x2028) + QStringLiteral(".DS_Store"), both},
        {"paragraph separator, next line, vertical tab, form feed",
         QStringLiteral("a") + QChar(0x2029) + QStringLiteral("b") + QChar(0x85) + QStringLiteral("c\vd\fe"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}},
        {"blank lines and blanks around patterns", QStringLiteral("\n  *.tmp \r\n\t\n .DS_Store\n\n"), both},
        {"nothing but blanks", QStringLiteral(" \r\n \n"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlanDraft draft;
        draft.customGlobsText = c.text;
        EXPECT_EQ(draft.customExcludes(), c.expected);
    }
}

TEST(PlanDraftCleaningTest, SourcesAreTrimmedAndBlankOnesDropped)
{
    PlanDraft draft;
    draft.sources = {QStringLiteral("  ~/Notes "), QStringLiteral(" "), QString(), QStringLiteral("/srv\n")};
    EXPECT_EQ(draft.cleanedSources(), (QStringList{QStringLiteral("~/Notes"), QStringLiteral("/srv")}));
    draft.sources = {QStringLiteral("  "), QStringLiteral("\t")};
    EXPECT_TRUE(draft.cleanedSources().isEmpty());
}

} // namespace
} // namespace halvet
