#include "Coordinator/ServerOutages.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

using Outage = std::pair<QUuid, std::optional<QString>>;

ResticBackendNotice retrying(const QString &reason)
{
    return ResticBackendNotice{ResticBackendNotice::Kind::retrying, reason, {}, false};
}

// Two pieces of work on one location and one on another, their notices interleaved as restic's
// runs tell them: a location's outage is told once when it begins, again when its reason changes,
// holds while any of its work still retries, and ends when the last of it answers or ends.
TEST(ServerOutagesTest, ALocationsOutageHoldsWhileAnyOfItsWorkRetries)
{
    const auto outages = std::make_shared<ServerOutages>();
    QList<Outage> told;
    outages->tellTo([&told](const QUuid &locationID, const std::optional<QString> &reason) {
        told.append({locationID, reason});
    });
    const QUuid nas = QUuid::createUuid();
    const QUuid bucket = QUuid::createUuid();
    auto check = outages->sinkFor(nas);
    auto listing = outages->sinkFor(nas);
    auto unlock = outages->sinkFor(bucket);
    const ResticBackendNotice resumed{ResticBackendNotice::Kind::resumed, {}, {}, false};

    struct Step
    {
        const char *what;
        std::function<void()> act;
        QList<Outage> told;
    };
    const Step steps[] = {
        {"the check retries", [&] { check(retrying(QStringLiteral("connection refused"))); },
         {{nas, QStringLiteral("connection refused")}}},
        {"the listing retries for the same reason", [&] { listing(retrying(QStringLiteral("connection refused"))); }, {}},
        {"the listing retries for another", [&] { listing(retrying(QStringLiteral("TLS handshake timeout"))); },
         {{nas, QStringLiteral("TLS handshake timeout")}}},
        {"the listing is answered", [&] { listing(resumed); }, {{nas, QStringLiteral("connection refused")}}},
        {"the listing ends", [&] { listing = nullptr; }, {}},
        {"the other location's unlock retries", [&] { unlock(retrying(QStringLiteral("i/o timeout"))); },
         {{bucket, QStringLiteral("i/o timeout")}}},
        {"the check ends still retrying", [&] { check = nullptr; }, {{nas, std::nullopt}}},
        {"the unlock is answered", [&] { unlock(resumed); }, {{bucket, std::nullopt}}},
        {"the unlock ends", [&] { unlock = nullptr; }, {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        told.clear();
        step.act();
        EXPECT_EQ(told, step.told);
    }
}

} // namespace
} // namespace halvet
