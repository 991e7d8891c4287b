/*
 * Registers one view model as a QML singleton and checks that values travel both ways between C++
 * and QML. A small inline component binds its properties to the view model when it is created, and
 * those first values are compared with what was set from C++. After that, QML functions and C++
 * setters change single fields, and the test looks at the other end. The view model has to be
 * registered before the component is created, and it is unregistered before it goes out of scope.
 */
#include "ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

// The screens reach the view model as the QML singleton of the Halvet module and read its
// value types.
TEST(QmlAccessTest, ScreensReadTheSingletonAndItsValueTypes)
{
    ViewModelEnvironment environment;
    auto viewModel = environment.makeViewModel(std::make_shared<ScriptedCoordinator>());
    BackupWorkbenchViewModel::registerQmlInstance(viewModel.get());
    viewModel->setAppLanguage(AppLanguage::en);
    // An open sheet gives the later closeSheet call something to clear.
    viewModel->setActiveSheet(ActiveSheet::fdaGuide());
    viewModel->setSurface(WorkspaceSurface::restore);

    QQmlEngine engine;
    QList<QQmlError> warnings;
    // A binding that fails at run time leaves its property at the default and only emits a
    // warning, so the warnings are gathered here and have to be empty at the end.
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) { warnings += list; });
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Halvet
        QtObject {
            property bool busy: BackupWorkbenchViewModel.isBackingUp
            property string surface: BackupWorkbenchViewModel.surface.rawValue
            property string sheet: BackupWorkbenchViewModel.activeSheet?.id ?? ""
            property string tab: BackupWorkbenchViewModel.settingsTab.id
            property string tray: BackupWorkbenchViewModel.menuBarIndicatorState.name
            property string tip: BackupWorkbenchViewModel.menuBarToolTip
            property int crumbs: BackupWorkbenchViewModel.breadcrumbComponents.length
            property bool hasError: BackupWorkbenchViewModel.activeErrorMessage !== undefined
            property string plan: BackupWorkbenchViewModel.activeBackupPlanID ?? ""
            function backUp() { BackupWorkbenchViewModel.isBackingUp = true }
            function closeSheet() { BackupWorkbenchViewModel.activeSheet = undefined }
            function showError() { BackupWorkbenchViewModel.activeErrorMessage = "boom" }
        }
    )",
                      QUrl(QStringLiteral("qrc:/test/Access.qml")));
    // create() returns null when the inline source does not compile, and errorString() then holds
    // the reason.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_FALSE(object->property("busy").toBool());
    EXPECT_EQ(object->property("surface").toString(), QStringLiteral("restore"));
    EXPECT_EQ(object->property("sheet").toString(), QStringLiteral("fda-guide"));
    EXPECT_EQ(object->property("tab").toString(), QStringLiteral("general"));
    EXPECT_EQ(object->property("tray").toString(), QStringLiteral("idle"));
    EXPECT_EQ(object->property("tip").toString(), QStringLiteral("Halvet"));
    EXPECT_EQ(object->property("crumbs").toInt(), 1);
    EXPECT_FALSE(object->property("hasError").toBool());
    EXPECT_EQ(object->property("plan").toString(), QString());

    // Bindings follow the fields.
    QMetaObject::invokeMethod(object.get(), "backUp");
    EXPECT_TRUE(viewModel->isBackingUp());
    EXPECT_TRUE(object->property("busy").toBool());
    EXPECT_EQ(object->property("tray").toString(), QStringLiteral("running"));
    const QUuid planID = QUuid::createUuid();
    viewModel->setActiveBackupPlanID(planID);
    // QML gets the identifier in upper case without braces, while QUuid::toString gives lower
    // case, hence toUpper().
    EXPECT_EQ(object->property("plan").toString(), planID.toString(QUuid::WithoutBraces).toUpper());
    QMetaObject::invokeMethod(object.get(), "closeSheet");
    EXPECT_FALSE(viewModel->activeSheet());
    QMetaObject::invokeMethod(object.get(), "showError");
    EXPECT_EQ(viewModel->activeErrorMessage(), QStringLiteral("boom"));
    EXPECT_TRUE(object->property("hasError").toBool());
    // The streamed first() is evaluated only when the check fails, so it is not called on an empty
    // list.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.first().toString().toStdString();
    BackupWorkbenchViewModel::registerQmlInstance(nullptr);
}

} // namespace
} // namespace halvet::test
