#pragma once

#include "Localization/LocalizedText.h"
#include "ViewModels/ActiveSheet.h"
#include "ViewModels/AsyncTask.h"
#include "Views/Components/LocationConnectionTest.h"
#include "Views/Components/ProviderFormFieldsViewState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace halvet {

class ActivityFeed;
class LocationOperations;
class NavigationModel;
class SettingsModel;
struct ScreenParts;

// What the add-location and edit-location sheets share: the parts they call, the provider form in
// the view model's language, the connection test, and knowing when the sheet is no longer the
// one shown (then its test and host-key probe stop).
class LocationSheetState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(ProviderFormFieldsViewState *form READ form CONSTANT)
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY changed)
    Q_PROPERTY(QString testStatusMessage READ testStatusMessageText NOTIFY changed)
    Q_PROPERTY(bool testSuccess READ testSuccess NOTIFY changed)

public:
    // The parts the location sheets show and call.
    struct Parts
    {
        SettingsModel &settings;
        NavigationModel &navigation;
        ActivityFeed &activity;
        LocationOperations &locations;

        static Parts from(const ScreenParts &screen);
    };

    ~LocationSheetState() override;

    ProviderFormFieldsViewState *form() const { return m_form; }
    AppLanguage language() const;

    bool isTesting() const { return m_test.isTesting(); }
    std::optional<QString> testStatusMessage() const { return m_test.message(); }
    QString testStatusMessageText() const { return m_test.message().value_or(QString()); }
    bool testSuccess() const { return m_test.success(); }
    // The test row's Cancel: stops the probe (and restic) at once.
    Q_INVOKABLE void cancelConnectionTest();

    // Whether the navigation's active sheet is this one.
    bool isShown() const;
    bool isClosed() const { return m_closed; }

signals:
    void changed();

protected:
    // `sheet` is the active sheet that shows this one.
    LocationSheetState(Parts parts, const ActiveSheet &sheet, QObject *parent);

    LocalizedText text{[this] { return language(); }};
    // Probes the connection for the test of `generation` and shows its verdict, unless the sheet
    // is gone or a newer test has started meanwhile.
    AsyncTask<> probe(quint64 generation, RepositoryBackend backend, RepositorySecrets secrets, std::stop_token cancel);
    virtual LocationConnectionTest::Verdict verdictOf(const ConnectionProbeResult &result) const = 0;

    Parts m_parts;
    ProviderFormFieldsViewState *m_form;
    LocationConnectionTest m_test;

private:
    void sheetClosed();

    const QString m_sheetID;
    bool m_closed = false;
};

} // namespace halvet
