/*
 * Fills the states of the settings window with sample values and shows them in a QML window. The
 * constructor pushes inputs into the states and joins them with callbacks: a chosen tab comes back
 * through selectPage as new window inputs, and a change of the active sheet decides which text the
 * text sheet gets. load hands the QML pointers to these same members, so the fixture has to
 * outlive the window, and later calls to selectPage or pauseFor act on the states that window
 * shows.
 */
#include "SettingsWindowFixture.h"

#include "ViewHarness.h"

#include <QDir>

namespace halvet::test {

SettingsWindowFixture::SettingsWindowFixture(AppLanguage language, AppAppearance appearance)
{
    window.setInputs({language, appearance, SettingsTab::general, std::nullopt});
    SettingsGeneralPageState::Inputs generalInputs;
    generalInputs.language = language;
    generalInputs.appearance = appearance;
    generalInputs.launchAtLoginEnabled = true;
    generalInputs.hasSoftwareUpdater = true;
    generalInputs.notifyOnFailure = true;
    general.setInputs(generalInputs);
    cache.setInputs({language, 1'288'490'189, 4, QDir::homePath() + QStringLiteral("/.cache/app.halvet.Halvet/restic-cache")});
    about.setInputs({language, engineInfo(), true, std::nullopt});
    textSheet.setLanguage(language);
    // Closing goes through the window state, because that is where the active sheet is held. The
    // callback captures this, so the fixture must stay at its address.
    textSheet.setActions({{}, [this] { window.closeSheet(); }});
    window.setActions({[this](SettingsTab tab) { selectPage(tab); }, {}});
    // Filling the text on the signal lets it follow whichever of the two sheets is opened; for any
    // other sheet value the last text stays. In the audit sample the doubled backslashes put \/
    // into the text, which JSON reads as a plain slash.
    QObject::connect(&window, &SettingsWindowState::activeSheetChanged, &window, [this] {
        if (window.sheet() == SettingsWindowState::Sheet::configAudit)
            textSheet.showAudit(QStringLiteral(
                "[\n  {\n    \"id\" : \"6F1C2A9E-1B7D-4C3E-9A55-0D2B8E7F4A10\",\n    \"name\" : \"MySSD\",\n"
                "    \"preset\" : \"local\",\n    \"secretInKeychain\" : true,\n"
                "    \"uri\" : \"\\/media\\/alice\\/MySSD\\/HalvetBackup\"\n  }\n]"));
        else if (window.sheet() == SettingsWindowState::Sheet::openSourceLicense)
            textSheet.showLicense([] { return ThirdPartyNotices::builtInNotice(); });
    });
}

EngineBinaryInfo SettingsWindowFixture::engineInfo()
{
    EngineBinaryInfo info;
    info.version = QStringLiteral("0.18.0");
    info.license = QStringLiteral("BSD-2-Clause");
    info.sha256 = QStringLiteral("3f5a1c9e0b7d4e2f8a6c1b3d5e7f9a0b2c4d6e8f0a1b3c5d7e9f1a2b4c6d8e0f");
    info.cryptoSuite = QStringLiteral("AES-256-CTR + Poly1305-AES, scrypt");
    info.transportSecurity = QStringLiteral("TLS 1.2+ (HTTPS), SSH for SFTP");
    // Copied from the field above, so the two checksums still agree when the sample value is
    // edited.
    info.recordedSHA256 = info.sha256;
    return info;
}

void SettingsWindowFixture::selectPage(SettingsTab tab)
{
    // Starts from the current inputs because setInputs takes the whole set: a fresh one would lose
    // the language, the appearance and a pause set by pauseFor.
    auto inputs = window.inputs();
    inputs.settingsTab = tab;
    window.setInputs(inputs);
}

void SettingsWindowFixture::pauseFor(int seconds)
{
    auto inputs = window.inputs();
    // Counts from the system clock, not a test clock: pauseFor(3600) at 10:00 UTC gives 11:00 UTC.
    inputs.schedulerPausedUntil = QDateTime::currentDateTimeUtc().addSecs(seconds);
    window.setInputs(inputs);
}

QQuickWindow *SettingsWindowFixture::load(ViewHarness &harness)
{
    // Required properties need their values when the window is created, so the map keys below must
    // match the names declared in this text.
    return harness.loadWindowFromText(R"(
AppWindow {
    id: appWindow
    required property SettingsWindowState windowState
    required property SettingsGeneralPageState generalState
    required property SettingsCachePageState cacheState
    required property SettingsAboutPageState aboutState
    required property SettingsTextSheetState textSheetState
    required property SoftwareUpdater updater
    width: 780; height: 590
    minimumWidth: 700; minimumHeight: 500
    title: windowState.windowTitle
    SettingsWindowView {
        anchors.fill: parent
        windowState: appWindow.windowState
        generalState: appWindow.generalState
        cacheState: appWindow.cacheState
        aboutState: appWindow.aboutState
        textSheetState: appWindow.textSheetState
        updater: appWindow.updater
    }
}
)",
                                      {
                                          {QStringLiteral("windowState"), QVariant::fromValue<QObject *>(&window)},
                                          {QStringLiteral("generalState"), QVariant::fromValue<QObject *>(&general)},
                                          {QStringLiteral("cacheState"), QVariant::fromValue<QObject *>(&cache)},
                                          {QStringLiteral("aboutState"), QVariant::fromValue<QObject *>(&about)},
                                          {QStringLiteral("textSheetState"), QVariant::fromValue<QObject *>(&textSheet)},
                                          {QStringLiteral("updater"), QVariant::fromValue<QObject *>(&updater)},
                                      });
}

} // namespace halvet::test
