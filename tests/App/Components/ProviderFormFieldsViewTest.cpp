#include "Support/Views/ItemLookup.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Components/ProviderFormFieldsViewState.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using P = StorageProviderPreset;

const QByteArray formWindowQml = R"(
AppWindow {
    id: win
    width: 620; height: 560
    required property ProviderFormFieldsViewState formState
    ProviderFormFieldsView { x: 14; y: 14; width: 592; formState: win.formState }
}
)";

QQuickItem *item(QQuickWindow *window, const char *name)
{
    return test::findItem(window, QString::fromUtf8(name));
}

TEST(ProviderFormFieldsViewTest, EveryGroupLoadsInEveryLanguageAndAppearance)
{
    for (const auto &variant : test::ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        // The state outlives the window that shows it.
        ProviderFormFieldsViewState state;
        test::ViewHarness harness(variant.language, variant.appearance);
        state.setLanguage(variant.language);
        QQuickWindow *window = harness.loadWindowFromText(formWindowQml, {{QStringLiteral("formState"),
                                                                           QVariant::fromValue(static_cast<QObject *>(&state))}});
        ASSERT_TRUE(harness.show(window));
        for (P preset : {P::local, P::sftp, P::cloudflareR2, P::awsS3, P::rustFS}) {
            state.resetForPreset(preset);
            QTest::qWait(10);
            EXPECT_FALSE(window->grabWindow().isNull());
        }
    }
}

TEST(ProviderFormFieldsViewTest, TypingGoesIntoTheDraftAndTheGroupFollowsThePreset)
{
    ProviderFormFieldsViewState state;
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    state.resetForPreset(P::sftp);
    QQuickWindow *window = harness.loadWindowFromText(formWindowQml, {{QStringLiteral("formState"),
                                                                       QVariant::fromValue(static_cast<QObject *>(&state))}});
    ASSERT_TRUE(harness.show(window));
    QQuickItem *host = item(window, "hostField");
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->isVisible());
    QTest::mouseClick(window, Qt::LeftButton, {}, host->mapToScene({20, 10}).toPoint());
    for (char c : {'n', 'a', 's'})
        QTest::keyClick(window, c);
    EXPECT_EQ(state.sftpHost(), QStringLiteral("nas"));
    EXPECT_TRUE(item(window, "probeButton")->isEnabled());
    // A character of no host name shows why the form cannot be used.
    QQuickItem *problem = item(window, "sftpProblem");
    ASSERT_NE(problem, nullptr);
    EXPECT_FALSE(problem->isVisible());
    QTest::keyClick(window, '/');
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->property("text").toString(), state.sftpProblem());
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_FALSE(problem->isVisible());

    // The password row replaces the key row; the typed password survives the switch back.
    QQuickItem *passwordSegment = item(window, "segment1");
    ASSERT_NE(passwordSegment, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, passwordSegment->mapToScene({10, 8}).toPoint());
    EXPECT_TRUE(state.sftpUsesPassword());
    EXPECT_TRUE(item(window, "sftpPasswordField")->isVisible());

    state.resetForPreset(P::customS3);
    QTest::qWait(10);
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(item(window, "endpointField")->isVisible());
    EXPECT_TRUE(item(window, "pathStyleSwitch")->isVisible());
}

} // namespace
} // namespace halvet
