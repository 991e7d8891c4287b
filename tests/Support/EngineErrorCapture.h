#pragma once

#include "Engine/ResticEngineError.h"

#include <gtest/gtest.h>

namespace halvet::test {

// The ResticEngineError that `call` throws; a test failure (and a placeholder error) when it
// returns normally.
template <typename Call>
ResticEngineError engineErrorOf(Call call)
{
    try {
        call();
    } catch (const ResticEngineError &error) {
        return error;
    }
    ADD_FAILURE() << "no ResticEngineError thrown";
    return ResticEngineError::commandFailed(-1, QStringLiteral("no error thrown"));
}

} // namespace halvet::test
