/*
 * Pins down the user-visible text and the equality of CoordinatorError values. The first test
 * builds errors through their factory functions and compares both description() and what() with
 * one expected literal per row, so a change of wording must be made here as well. The second test
 * compares pairs of errors that differ in one respect at a time, to show that both the kind and
 * the payload count.
 */
#include "Coordinator/CoordinatorError.h"

#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(CoordinatorErrorTest, DescriptionsAreTheFixedTexts)
{
    // A fixed id, so that the expected texts can be literals. It is written in lower case with
    // braces, while the messages show it in upper case without them.
    const QUuid id(QStringLiteral("{0a1b2c3d-4e5f-6789-abcd-ef0123456789}"));
    // The rows also cover the edges of list payloads: names are joined with ", ", failures and
    // refused rules with a line break, and an empty failure list gives an empty text. A long rule
    // is cut to 40 characters plus "…": the 20-character path repeated 3 times (60) shows 2
    // repeats, and "/srv/" repeated 10 times (50) shows 8. "*.tmp" is short enough to stay whole.
    const struct
    {
        CoordinatorError error;
        const char *description;
    } cases[] = {
        {CoordinatorError::repositoryNotFound(id), "Storage location not found (0A1B2C3D-4E5F-6789-ABCD-EF0123456789)."},
        {CoordinatorError::planNotFound(id), "Backup plan not found (0A1B2C3D-4E5F-6789-ABCD-EF0123456789)."},
        {CoordinatorError::emptySourcePaths(), "Please select at least one source folder or file to back up."},
        {CoordinatorError::emptyDestinationIDs(),
         "Please select at least one destination Storage Location for this plan."},
        {CoordinatorError::repositoryIsSoleDestination({QStringLiteral("Documents"), QStringLiteral("Photos")}),
         "Cannot remove this Storage Location while it is the sole destination for: Documents, Photos."},
        {CoordinatorError::repositoryIsSoleDestination({QStringLiteral("Documents")}),
         "Cannot remove this Storage Location while it is the sole destination for: Documents."},
        {CoordinatorError::credentialsIncomplete(id, QStringLiteral("Office NAS")),
         "Repository 'Office NAS' is missing required credentials in keyring. Please complete its credentials "
         "first."},
        {CoordinatorError::noAvailableDestinations(QStringLiteral("Home")),
         "No destination disk or storage location was available for 'Home'."},
        {CoordinatorError::multipleDestinationFailures({QStringLiteral("first failed"), QStringLiteral("second failed")}),
         "first failed\nsecond failed"},
        {CoordinatorError::multipleDestinationFailures({}), ""},
        {CoordinatorError::operationInProgress(QStringLiteral("Busy right now.")), "Busy right now."},
        {CoordinatorError::keyWithSurroundingWhitespace(),
         "The Master Key must not begin or end with a space or a line break: restic leaves them out and would use a "
         "different key."},
        {CoordinatorError::emptyLocationPath(), "Please choose a folder for this Storage Location."},
        {CoordinatorError::destinationInsideRepository(QStringLiteral("/backup/repo/config")),
         "Cannot write to '/backup/repo/config': it is inside this Storage Location's repository. Please choose a "
         "place outside it."},
        {CoordinatorError::refusedExcludeRules({{QStringLiteral("[a")}, {QStringLiteral("notes\\")}}),
         "Invalid rule: [a\nInvalid rule: notes\\"},
        {CoordinatorError::refusedExcludeRules(
             {{QStringLiteral("/home/ann/Documents/").repeated(3), RefusedRule::Reason::tooLong, 131071},
              {QStringLiteral("*.tmp"), RefusedRule::Reason::tooMuchTogether, 2000},
              {QStringLiteral("/srv/").repeated(10), RefusedRule::Reason::tooMuchTogether, 1000}}),
         "Invalid rule: /home/ann/Documents//home/ann/Documents/… (too long: a rule holds at most 131071 bytes)\n"
         "Invalid rule: *.tmp (too long: the rules together hold at most 2000 bytes)\n"
         "Invalid rule: /srv//srv//srv//srv//srv//srv//srv//srv/… (too long: the rules together hold at most 1000 "
         "bytes)"},
    };
    for (const auto &c : cases) {
        // The literals are decoded as UTF-8 because the "…" in the shortened rules is not ASCII.
        EXPECT_EQ(c.error.description(), QString::fromUtf8(c.description));
        // what() must give the same text as UTF-8 bytes; this compares the characters, not the
        // pointers.
        EXPECT_STREQ(c.error.what(), c.description);
    }
}

TEST(CoordinatorErrorTest, EqualOnlyForTheSameKindAndPayload)
{
    const QUuid id = QUuid::createUuid();
    // Two separately built errors are equal, so equality goes by value and a random id will do.
    EXPECT_EQ(CoordinatorError::repositoryNotFound(id), CoordinatorError::repositoryNotFound(id));
    // The payload is the same id; only the kind differs.
    EXPECT_FALSE(CoordinatorError::repositoryNotFound(id) == CoordinatorError::planNotFound(id));
    // The kind and id match, so the name alone must make them unequal.
    EXPECT_FALSE(CoordinatorError::credentialsIncomplete(id, QStringLiteral("A"))
                 == CoordinatorError::credentialsIncomplete(id, QStringLiteral("B")));
    // Both carry the same one-element list, so comparing payloads without the kind would wrongly
    // find them equal.
    EXPECT_FALSE(CoordinatorError::multipleDestinationFailures({QStringLiteral("x")})
                 == CoordinatorError::repositoryIsSoleDestination({QStringLiteral("x")}));
}

} // namespace
} // namespace halvet
