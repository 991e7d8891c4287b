/*
 * Checks how VariantRowsModel turns a newly set list into model signals, first on the bare model
 * and then under a QML Repeater. Rows are maps matched by the key given to the constructor, here
 * "id", while "label" is the content that may change. The first test counts the signals setRows
 * emits for each new list; the second shows why they matter, since a delegate survives only if its
 * row is updated in place.
 */
#include "Views/Components/VariantRowsModel.h"

#include "Support/Views/ViewHarness.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

QVariantMap row(const char *id, const char *label)
{
    return {{QStringLiteral("id"), QString::fromUtf8(id)}, {QStringLiteral("label"), QString::fromUtf8(label)}};
}

// Reads through rowCount and data, as a view does, so a model whose rows() is right but whose
// roles are stale still fails. The role Qt::UserRole + 1 yields the whole map of a row.
QVariantList labelsOf(const VariantRowsModel &model)
{
    QVariantList labels;
    for (int index = 0; index < model.rowCount(); ++index)
        labels.append(model.data(model.index(index), Qt::UserRole + 1).toMap().value(QStringLiteral("label")));
    return labels;
}

// Whatever list comes, the model then shows exactly it; the same rows, maybe with new ones on
// top and fewer at the end, move no row that stays.
TEST(VariantRowsModelTest, AListOfTheSameRowsChangesOnlyWhatDiffers)
{
    const QVariantList start{row("a", "1"), row("b", "2"), row("c", "3")};
    struct Case
    {
        const char *what;
        QVariantList next;
        // Counts dataChanged signals, whereas the next two count rows.
        int changed;
        int inserted;
        int removed;
        bool reset;
    };
    // In the third case n is new on top, a and b keep their order and labels, and c drops off: one
    // row inserted, one removed, none changed. Where kept rows swap places, a middle row goes or
    // the list becomes empty, a single reset is expected instead.
    const Case cases[] = {
        {"one label changes", {row("a", "1"), row("b", "9"), row("c", "3")}, 1, 0, 0, false},
        {"nothing changes", start, 0, 0, 0, false},
        {"an entry on top, the last one drops off", {row("n", "0"), row("a", "1"), row("b", "2")}, 0, 1, 1, false},
        {"two on top, one changed below", {row("m", "0"), row("n", "0"), row("a", "5"), row("b", "2"), row("c", "3")}, 1, 2, 0, false},
        {"the rows in another order", {row("b", "2"), row("a", "1"), row("c", "3")}, 0, 0, 0, true},
        {"a row in the middle goes", {row("a", "1"), row("c", "3")}, 0, 0, 0, true},
        {"no rows", {}, 0, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VariantRowsModel model(QStringLiteral("id"));
        // Attached before the first setRows, so it checks the model's consistency through every
        // change and aborts on a violation.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(start);
        // The spies are made after the starting rows are set, so that first fill is not counted.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setRows(c.next);
        EXPECT_EQ(model.rows(), c.next);
        QVariantList expectedLabels;
        for (const QVariant &next : c.next)
            expectedLabels.append(next.toMap().value(QStringLiteral("label")));
        EXPECT_EQ(labelsOf(model), expectedLabels);
        EXPECT_EQ(changed.size(), c.changed);
        // Arguments 1 and 2 of the signal are the first and last row, both inclusive: two rows on
        // top give 0 and 1, and 1 - 0 + 1 = 2.
        EXPECT_EQ(inserted.size() ? inserted[0][2].toInt() - inserted[0][1].toInt() + 1 : 0, c.inserted);
        EXPECT_EQ(removed.size() ? removed[0][2].toInt() - removed[0][1].toInt() + 1 : 0, c.removed);
        EXPECT_EQ(reset.size(), c.reset ? 1 : 0);
    }
}

// A repeater over the model keeps the delegate of a row whose map changed, and shows the new map.
TEST(VariantRowsModelTest, ARepeaterKeepsTheDelegateOfAChangedRow)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    VariantRowsModel model(QStringLiteral("id"));
    model.setRows({row("a", "10%"), row("b", "Queued")});
    QQuickWindow *window = harness.loadWindowFromText(R"(
        import QtQuick
        Window {
            property var rows
            width: 200; height: 100
            Column {
                Repeater {
                    model: rows
                    Text { required property var modelData; objectName: "row-" + modelData.id; text: modelData.label }
                }
            }
        })",
                                                       {{QStringLiteral("rows"), QVariant::fromValue<QObject *>(&model)}});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(harness.show(window));
    // A QPointer turns null when its item is destroyed, so a delegate that was rebuilt cannot pass
    // for the old one in the comparison below.
    const QPointer<QQuickItem> first = ViewHarness::findItem(window, QStringLiteral("row-a"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->property("text").toString(), QStringLiteral("10%"));

    model.setRows({row("a", "11%"), row("b", "Queued")});
    EXPECT_EQ(ViewHarness::findItem(window, QStringLiteral("row-a")), first.data());
    EXPECT_EQ(first->property("text").toString(), QStringLiteral("11%"));
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

} // namespace
} // namespace halvet::test
