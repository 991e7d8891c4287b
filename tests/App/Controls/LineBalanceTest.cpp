#include "Views/Controls/LineBalance.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>
#include <QTextOption>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// The lines Qt lays `text` out in at `width`, as a wrapping text item does.
QStringList linesOf(QString text, const QFont &font, qreal width)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i)
        lines.append(text.mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength()).trimmed());
    return lines;
}

QFont bodyFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    return font;
}

// A balanced text keeps what reads as one on one line: a quoted control name, a preset's label
// with its separators, a CJK word of two characters beside a mark. Each text at widths that
// make it wrap in two or three lines, where plain balancing broke it inside: the balanced width
// wraps it in as few lines as the whole width (or one more) with the unit whole on one of them.
TEST(LineBalanceTest, BalancedLinesKeepQuotedNamesSeparatorsAndShortWordsWhole)
{
    struct Case
    {
        const char *text;
        const char *whole; // never parted by a line break
    };
    const Case cases[] = {
        {"No sources added yet. Click 'Edit Plan…' to add folders or config files.", "'Edit Plan…'"},
        {"No target locations yet. Click '+ Add Copy' to choose where this plan backs up.", "'+ Add Copy'"},
        {"尚未添加源路径，点击右上角「编辑计划…」添加文件夹或配置文件。", "「编辑计划…」"},
        {"Its snapshots are no longer thinned by 'Keep 7d · 4w · 6m': they stay until Prune Snapshots… on a "
         "location's page removes them.",
         "'Keep 7d · 4w · 6m'"},
        {"将对「Cloudflare R2」执行 保留 7 天 · 4 周 · 6 个月 并运行 restic forget --prune。", "个月"},
        {"设为保留全部快照的计划也会失去快照：「Photo Library」（6 份）。", "快照："},
    };
    const QFont font = bodyFont();
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString whole = QString::fromUtf8(c.whole);
        const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
        for (const qreal share : {0.36, 0.45, 0.55, 0.7}) {
            const qreal width = std::ceil(natural * share);
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(int(width)) + " px");
            const int plain = int(linesOf(text, font, width).size());
            const qreal balanced = LineBalance::wrapWidth(text, font, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
            ASSERT_LE(balanced, width);
            const QStringList lines = linesOf(text, font, balanced);
            EXPECT_LE(lines.size(), plain + 1) << lines.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(whole); }))
                << lines.join(QStringLiteral(" | ")).toStdString();
            for (const QString &line : lines) {
                EXPECT_FALSE(line.startsWith(QChar(0x00B7)) || line.endsWith(QChar(0x00B7)))
                    << lines.join(QStringLiteral(" | ")).toStdString();
            }
        }
    }
}

// A "name · state" text that must wrap puts each part on a line of its own and drops the
// separator between them; one that fits stays as it is.
TEST(LineBalanceTest, AnEntryThatMustWrapBreaksAtItsSeparatorsInsteadOfBesideThem)
{
    const QFont font = bodyFont();
    const QString text = QStringLiteral("Cloud archive · Credentials needed");
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    EXPECT_EQ(LineBalance::breakingAtSeparators(text, font, natural + 4), text);
    EXPECT_EQ(LineBalance::breakingAtSeparators(text, font, natural * 0.7),
              QStringLiteral("Cloud archive\nCredentials needed"));
    const QString three = QStringLiteral("Documents · Daily at 22:00 · Wake catch-up");
    const qreal firstTwo = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Documents · Daily at 22:00"));
    EXPECT_EQ(LineBalance::breakingAtSeparators(three, font, firstTwo + 4),
              QStringLiteral("Documents · Daily at 22:00\nWake catch-up"));
}

} // namespace
} // namespace halvet
