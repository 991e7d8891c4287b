/*
 * Checks the error values of the restic engine without starting restic: the text each one gives
 * and when two of them count as equal. Errors are built through their static factory functions, so
 * a changed wording or argument order shows up here. The first test runs a table of errors and
 * expected sentences through both text accessors; the second compares pairs that differ in one
 * respect at a time. The tests share no state and can run in any order.
 */
#include "Engine/ResticEngineError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace halvet {
namespace {

TEST(ResticEngineErrorTest, DescribesEveryKindInEnglish)
{
    // Each row pairs an error with its exact sentence, so a change of wording must be made here
    // too. Some payload stays out of the text: the rows for an unreachable server and a missing
    // bucket pass a repository address that the sentence omits. For an unwritable destination the
    // errno picks the sentence: EROFS and EACCES have their own, while ENOSPC ends in the system's
    // message.
    const struct
    {
        ResticEngineError error;
        const char *description;
    } cases[] = {
        {ResticEngineError::binaryNotFound({"/a/restic", "/b/restic"}), "Bundled restic binary not found. Searched: /a/restic, /b/restic"},
        {ResticEngineError::binaryNotExecutable("/a/restic"), "Restic binary is not executable: /a/restic"},
        {ResticEngineError::repositoryNotFound("/r"), "No restic repository found at /r."},
        {ResticEngineError::repositoryNotFound(""), "No restic repository found at ."},
        {ResticEngineError::repositoryAlreadyInitialized("s3:h/b"), "Repository is already initialized at s3:h/b."},
        {ResticEngineError::repositoryLocked("/r", "locked by PID 1"),
         "Repository at /r is currently locked. If a previous backup was interrupted, unlock stale locks. (locked by PID 1)"},
        {ResticEngineError::timedOut(18), "Connection timed out after 18s. Check Endpoint, Region, and network/proxy settings."},
        {ResticEngineError::decodingFailed("snapshots", "bad"), "Failed to decode restic JSON (snapshots): bad"},
        {ResticEngineError::processLaunchFailed("nope"), "Failed to launch restic process: nope"},
        {ResticEngineError::commandFailed(3, "Unknown error"), "restic exited with status 3: Unknown error"},
        {ResticEngineError::wrongPassword(), "Incorrect repository Master Key or no matching key slot found."},
        {ResticEngineError::cancelled(), "Operation was cancelled."},
        {ResticEngineError::serverUnreachable("s3:https://h/b", "connection refused by 127.0.0.1:9000"),
         "Cannot reach the server (connection refused by 127.0.0.1:9000)."},
        {ResticEngineError::bucketNotFound("s3:https://h/b", "b"), "The bucket 'b' does not exist."},
        {ResticEngineError::connectionFailed("ssh: client_loop: send disconnect: Broken pipe"),
         "The connection to the server failed: ssh: client_loop: send disconnect: Broken pipe"},
        {ResticEngineError::sshKeyNotInAgent("/home/a/.ssh/id_ed25519"),
         "The SSH key /home/a/.ssh/id_ed25519 is protected by a passphrase and no ssh-agent holds it. Add it to ssh-agent "
         "(ssh-add /home/a/.ssh/id_ed25519) and try again."},
        {ResticEngineError::destinationNotWritable("/media/card", EROFS),
         "The place '/media/card' is read-only: nothing can be restored into it. Choose another folder."},
        {ResticEngineError::destinationNotWritable("/srv/out", EACCES),
         "Writing into '/srv/out' is not permitted: nothing can be restored into it. Choose another folder."},
        {ResticEngineError::destinationNotWritable("/srv/out", ENOSPC),
         "Nothing can be restored into '/srv/out': No space left on device."},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(testCase.error.description(), QString::fromUtf8(testCase.description));
        // what() must carry the same text as description(), for callers that catch a plain
        // std::exception. EXPECT_STREQ compares the characters; EXPECT_EQ would compare the two
        // pointers.
        EXPECT_STREQ(testCase.error.what(), testCase.description);
    }
}

TEST(ResticEngineErrorTest, EqualOnlyWithTheSameKindAndPayload)
{
    EXPECT_EQ(ResticEngineError::cancelled(), ResticEngineError::cancelled());
    EXPECT_NE(ResticEngineError::cancelled(), ResticEngineError::wrongPassword());
    EXPECT_EQ(ResticEngineError::commandFailed(1, "x"), ResticEngineError::commandFailed(1, "x"));
    // Status and message count separately: here only the status differs, in the next line only the
    // message.
    EXPECT_NE(ResticEngineError::commandFailed(1, "x"), ResticEngineError::commandFailed(2, "x"));
    EXPECT_NE(ResticEngineError::commandFailed(1, "x"), ResticEngineError::commandFailed(1, "y"));
    // The searched paths compare as an ordered list, so the same two paths swapped make a
    // different error.
    EXPECT_NE(ResticEngineError::binaryNotFound({"a", "b"}), ResticEngineError::binaryNotFound({"b", "a"}));
    // Both carry just the text "a", so only the kind can tell them apart.
    EXPECT_NE(ResticEngineError::repositoryNotFound("a"), ResticEngineError::repositoryAlreadyInitialized("a"));
    EXPECT_NE(ResticEngineError::processLaunchFailed("a"), ResticEngineError::commandFailed(0, "a"));
}

} // namespace
} // namespace halvet
