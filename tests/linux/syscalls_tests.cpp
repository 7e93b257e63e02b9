// The system-call table's own shm_open and shm_unlink, which open and
// remove the object's file under /dev/shm themselves (the C library's are
// newer than the library may find), against the C library's: for each kind
// of name, and of thing at it, the same file or the same error. Its
// shm_lstat looks at what the C library's shm_open with O_PATH opens.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "syscalls.h"

namespace {

// These tests run the table's functions and the C library's on the same names and compare the
// outcomes, including the error and, where something was opened or looked at, which file it was.
// The fixture sets out one thing of each kind under /dev/shm before each test and clears them away
// after it. Nothing is made at kMissing by the fixture, so it serves both as the absent name and
// as a free one to create.
const std::string kFile = "/gmem-test-file";
const std::string kDirectory = "/gmem-test-directory";
const std::string kLink = "/gmem-test-link";
const std::string kFifo = "/gmem-test-fifo";
const std::string kMissing = "/gmem-test-missing";

// Joins without a separator, so the name must bring its own slash: "/gmem-test-file" gives
// "/dev/shm/gmem-test-file".
std::string InShm(const std::string& name) { return "/dev/shm" + name; }

class NativeShmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // O_EXCL makes the set-up fail on a leftover file instead of testing with it.
        const int fd = open(InShm(kFile).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        close(fd);
        ASSERT_EQ(mkdir(InShm(kDirectory).c_str(), 0700), 0);
        // The link leads to a file that exists, so a refusal to open it comes from its being a
        // link, not from a missing target.
        ASSERT_EQ(symlink(InShm(kFile).c_str(), InShm(kLink).c_str()), 0);
        ASSERT_EQ(mkfifo(InShm(kFifo).c_str(), 0600), 0);
    }
    void TearDown() override {
        // Results are ignored because a test may already have removed a name, and kMissing is
        // normally absent. The directory needs rmdir, since unlink does not remove directories.
        for (const std::string& name : {kFile, kLink, kFifo, kMissing}) unlink(InShm(name).c_str());
        rmdir(InShm(kDirectory).c_str());
    }
};

struct Opened {
    int fd;
    int error;
};

// Takes the function as a parameter so both implementations are called alike. errno is kept only
// on failure, as a successful call may leave any value in it; error is 0 whenever fd is valid.
Opened Open(int (*open_object)(const char*, int, mode_t), const std::string& name, int flags) {
    errno = 0;
    const int fd = open_object(name.c_str(), flags, 0600);
    return {fd, fd < 0 ? errno : 0};
}

struct OpenCase {
    std::string name;
    int flags;
};

TEST_F(NativeShmTest, OpensWhatShmOpenOpensAndFailsAsItFails) {
    // The cases with O_CREAT name things that already exist, so the first call makes nothing that
    // the second would then find. The FIFO is opened O_RDWR, which on Linux does not wait for
    // another process at its other end.
    const OpenCase kCases[] = {
        {kFile, O_RDWR},
        {"//" + kFile.substr(1), O_RDWR},   // leading slashes are one
        {kFile, O_RDONLY},                  // closed on exec though not asked
        {kFile, O_RDWR | O_CREAT | O_EXCL}, // EEXIST
        {kMissing, O_RDWR},                 // ENOENT
        {kDirectory, O_RDWR | O_CREAT},     // a directory is no object: EINVAL
        {kDirectory, O_PATH},               // ... but can be looked at
        {kLink, O_RDWR},                    // never through a link: ELOOP
        {kLink, O_PATH},                    // the link itself
        {kFifo, O_RDWR},
        {"", O_RDWR},
        {"/", O_RDWR},
        {"/.", O_RDWR},
        {"/..", O_RDWR},
        {"/a/b", O_RDWR},
        {"/" + std::string(255, 'n'), O_RDWR},  // the longest name: ENOENT
        {"/" + std::string(256, 'n'), O_RDWR},  // ENAMETOOLONG
    };
    for (const OpenCase& c : kCases) {
        SCOPED_TRACE(c.name.substr(0, 40) + " flags " + std::to_string(c.flags));
        const Opened ours = Open(gmem::NativeLinuxSyscalls().shm_open, c.name, c.flags);
        const Opened theirs = Open(::shm_open, c.name, c.flags);
        EXPECT_EQ(ours.fd >= 0, theirs.fd >= 0);
        // One side is a std::string so that the characters are compared, not two pointers.
        EXPECT_EQ(std::strerror(ours.error), std::string(std::strerror(theirs.error)));
        if (ours.fd >= 0 && theirs.fd >= 0) {
            struct stat a, b;
            ASSERT_EQ(fstat(ours.fd, &a), 0);
            ASSERT_EQ(fstat(theirs.fd, &b), 0);
            EXPECT_EQ(a.st_ino, b.st_ino) << "another file";
            EXPECT_EQ(fcntl(ours.fd, F_GETFD), fcntl(theirs.fd, F_GETFD)) << "close-on-exec";
            EXPECT_EQ(fcntl(ours.fd, F_GETFL), fcntl(theirs.fd, F_GETFL)) << "access mode and flags";
        }
        // Closed separately, since one call may have succeeded where the other failed.
        if (ours.fd >= 0) close(ours.fd);
        if (theirs.fd >= 0) close(theirs.fd);
    }
}

// The umask cuts 0640 down equally for both calls, so the two modes are compared with each other
// and not with 0640.
TEST_F(NativeShmTest, MakesTheObjectAsShmOpenMakesIt) {
    struct stat made[2];
    int (*const opens[2])(const char*, int, mode_t) = {gmem::NativeLinuxSyscalls().shm_open, ::shm_open};
    for (int i = 0; i < 2; ++i) {
        const int fd = opens[i](kMissing.c_str(), O_RDWR | O_CREAT | O_EXCL, 0640);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(fstat(fd, &made[i]), 0);
        close(fd);
        // Removing by path shows where the object was made, and frees the name for the second
        // pass, whose O_EXCL would otherwise fail.
        ASSERT_EQ(unlink(InShm(kMissing).c_str()), 0) << "not made at the object's file";
    }
    EXPECT_EQ(made[0].st_mode, made[1].st_mode);
    EXPECT_EQ(made[0].st_uid, made[1].st_uid);
}

TEST_F(NativeShmTest, LooksAtWhatShmOpenWithOPathOpensAndFailsAsItFails) {
    const std::string kCases[] = {kFile, "//" + kFile.substr(1), kLink, kFifo, kDirectory, kMissing, "",
                                  "/", "/.", "/..", "/a/b", "/" + std::string(256, 'n')};
    for (const std::string& name : kCases) {
        SCOPED_TRACE(name.substr(0, 40));
        // Both structures start zeroed, so when both calls fail the device and inode checks
        // compare zeros, which also requires a failed shm_lstat to leave these fields alone.
        struct stat ours = {};
        errno = 0;
        const int our_result = gmem::NativeLinuxSyscalls().shm_lstat(name.c_str(), &ours);
        const int our_error = errno;
        struct stat theirs = {};
        const Opened opened = Open(::shm_open, name, O_PATH);
        if (opened.fd >= 0) {
            ASSERT_EQ(fstat(opened.fd, &theirs), 0);
            close(opened.fd);
        }
        EXPECT_EQ(our_result, opened.fd >= 0 ? 0 : -1);
        // On success opened.error is 0, so this also expects shm_lstat to leave errno at the 0 set
        // before it.
        EXPECT_EQ(std::strerror(our_error), std::string(std::strerror(opened.error)));
        EXPECT_EQ(ours.st_dev, theirs.st_dev);
        EXPECT_EQ(ours.st_ino, theirs.st_ino);
    }
}

TEST_F(NativeShmTest, RemovesWhatShmUnlinkRemovesAndFailsAsItFails) {
    const std::string kCases[] = {kFile, "//" + kFifo.substr(1), kLink, kDirectory, kMissing, "",
                                  "/", "/..", "/a/b", "/" + std::string(256, 'n')};
    for (const std::string& name : kCases) {
        SCOPED_TRACE(name.substr(0, 40));
        errno = 0;
        const int ours = gmem::NativeLinuxSyscalls().shm_unlink(name.c_str());
        // Saved at once, because the unlink and rmdir calls in TearDown can overwrite errno.
        const int our_error = errno;
        TearDown();  // the same things at the names again for theirs
        SetUp();
        errno = 0;
        const int theirs = ::shm_unlink(name.c_str());
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(std::strerror(our_error), std::string(std::strerror(errno)));
        // Restores whatever the second call removed, so the next name starts from the full set;
        // after the last name, the fixture's own TearDown clears it.
        TearDown();
        SetUp();
    }
}

}  // namespace
