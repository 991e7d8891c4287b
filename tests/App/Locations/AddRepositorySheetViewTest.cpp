#include "Views/Locations/AddRepositorySheetState.h"

#include "Support/ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"
#include "Support/Views/ItemLookup.h"
#include "Support/Views/ViewHarness.h"

#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

const QByteArray sheetWindowQml = R"(
AppWindow {
    id: win
    width: 660; height: 660
    required property AddRepositorySheetState sheetState
    AddRepositorySheet { anchors.fill: parent; sheetState: win.sheetState }
}
)";

QQuickItem *item(QQuickWindow *window, const char *name)
{
    return test::findItem(window, QString::fromUtf8(name));
}

void click(QQuickWindow *window, QQuickItem *target)
{
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
}

TEST(AddRepositorySheetViewTest, LoadsInEveryLanguageAndAppearanceAndEveryModeAndKind)
{
    test::ViewModelEnvironment environment;
    const auto viewModel = environment.makeViewModel(std::make_shared<test::ScriptedCoordinator>());
    for (const auto &variant : test::ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        viewModel->setAppLanguage(variant.language);
        AddRepositorySheetState state(viewModel.get(), std::nullopt);
        test::ViewHarness harness(variant.language, variant.appearance);
        QQuickWindow *window = harness.loadWindowFromText(
            sheetWindowQml, {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(&state))}});
        ASSERT_TRUE(harness.show(window));
        for (const char *preset : {"sftp", "local", "aws_s3"}) {
            state.pickPreset(QString::fromUtf8(preset));
            state.setMode(AddRepositorySheetState::Mode::importExisting);
            ASSERT_FALSE(window->grabWindow().isNull());
            state.setMode(AddRepositorySheetState::Mode::initialize);
            state.key()->setUseRandomKey(false);
            ASSERT_FALSE(window->grabWindow().isNull());
            state.key()->setUseRandomKey(true);
        }
        EXPECT_FALSE(window->grabWindow().isNull());
    }
}

TEST(AddRepositorySheetViewTest, ControlsDriveTheState)
{
    test::ViewModelEnvironment environment;
    const auto viewModel = environment.makeViewModel(std::make_shared<test::ScriptedCoordinator>());
    viewModel->setAppLanguage(AppLanguage::en);
    viewModel->showSheet(ActiveSheet::addLocation(std::nullopt));
    AddRepositorySheetState state(viewModel.get(), std::nullopt);
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = harness.loadWindowFromText(
        sheetWindowQml, {{QStringLiteral("sheetState"), QVariant::fromValue(static_cast<QObject *>(&state))}});
    // Tall enough that the whole sheet shows without scrolling.
    window->resize(660, 1200);
    ASSERT_TRUE(harness.show(window));
    ASSERT_FALSE(window->grabWindow().isNull()); // laid out where a person would click

    click(window, item(window, "tile-local"));
    EXPECT_EQ(state.form()->draft().preset, StorageProviderPreset::local);
    EXPECT_FALSE(item(window, "submitButton")->isEnabled());
    state.form()->setLocalPath(QStringLiteral("/srv/backups"));
    click(window, item(window, "keyConfirmedBox"));
    EXPECT_TRUE(state.key()->confirmed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return item(window, "submitButton")->isEnabled(); }, 5000));

    const QString key = state.key()->masterKey();
    click(window, item(window, "regenerateButton"));
    EXPECT_NE(state.key()->masterKey(), key);
    EXPECT_FALSE(state.key()->confirmed());
    EXPECT_EQ(item(window, "generatedKey")->property("text").toString(), state.key()->masterKey());

    click(window, test::findItem(item(window, "modePicker"), QStringLiteral("segment1")));
    EXPECT_EQ(state.mode(), AddRepositorySheetState::Mode::importExisting);
    EXPECT_TRUE(item(window, "autofillButton")->isVisible());
    EXPECT_TRUE(item(window, "passphraseField")->isVisible());

    click(window, item(window, "sheetCloseButton"));
    EXPECT_FALSE(viewModel->activeSheet());
}

} // namespace
} // namespace halvet
