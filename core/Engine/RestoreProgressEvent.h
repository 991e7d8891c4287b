#pragma once

#include "ResticStreamErrorEvent.h"
#include "RestoreStatusEvent.h"
#include "RestoreSummaryEvent.h"

#include <QString>
#include <variant>

namespace halvet {

// One event of a restore's stream, each made from one line of restic's output.
struct RestoreProgressEvent
{
    struct Status
    {
        RestoreStatusEvent event;
        bool operator==(const Status &) const = default;
    };
    struct Summary
    {
        RestoreSummaryEvent event;
        bool operator==(const Summary &) const = default;
    };
    struct Error
    {
        ResticStreamErrorEvent event;
        bool operator==(const Error &) const = default;
    };
    struct Unknown
    {
        QString messageType;
        QString rawJSON;
        bool operator==(const Unknown &) const = default;
    };

    // The cases in their fixed order.
    using Value = std::variant<Status, Summary, Error, Unknown>;

    Value value;

    static RestoreProgressEvent status(RestoreStatusEvent event) { return {Status{std::move(event)}}; }
    static RestoreProgressEvent summary(RestoreSummaryEvent event) { return {Summary{std::move(event)}}; }
    static RestoreProgressEvent error(ResticStreamErrorEvent event) { return {Error{std::move(event)}}; }
    static RestoreProgressEvent unknown(QString messageType, QString rawJSON)
    {
        return {Unknown{std::move(messageType), std::move(rawJSON)}};
    }

    // The payload when the event is of case T, else nullptr.
    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&value);
    }
    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }

    bool operator==(const RestoreProgressEvent &) const = default;
};

} // namespace halvet
