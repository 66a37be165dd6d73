/*
 * Tests AtomicFile, which writes into a temporary file beside the target and puts it in place on
 * Commit. The tests cover what readers see before and after the commit, the modes of new and
 * replaced files, and bytes that cross write-back steps. They also cover the cleanup of
 * uncommitted or failed files, the error texts for unwritable targets, and devices that are
 * written in place. The helpers read contents, names and permission bits back from disk so each
 * test can check the directory after the file object is done.
 */
#include "base/atomic_file.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_env.hpp"

namespace quon {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Reads in binary mode so NUL and other arbitrary bytes compare exactly.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sorted so that comparisons don't depend on the order in which the directory is listed.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The umask can only be read by setting it, so this sets 0 and then restores the old value;
// between the two calls the process umask is 0.
mode_t currentUmask() {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky
// bits. EXPECT is used rather than ASSERT because ASSERT cannot return from a function that has a
// value.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(AtomicFileTest, CommitReplacesTheTargetAndLeavesNothingElse) {
    TempDir dir;
    auto target = dir.file("clip.mp3", "old", fs::perms::owner_read | fs::perms::owner_write);

    auto f = AtomicFile::Create(target);
    ASSERT_TRUE(f) << f.error().message();
    ASSERT_TRUE(f->Write("new "));
    ASSERT_TRUE(f->Write("bytes"));
    // Until the commit the old file is what readers see.
    EXPECT_EQ(slurp(target), "old");
    // Two entries, the target and the temporary file, show that the temporary file lives in the
    // same directory before the commit.
    EXPECT_EQ(names(dir.path()).size(), 2u);
    ASSERT_TRUE(f->Commit());

    EXPECT_EQ(slurp(target), "new bytes");
    // Counts both writes: 4 bytes of "new " plus 5 of "bytes" gives 9.
    EXPECT_EQ(f->bytes_written(), 9);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"clip.mp3"});
}

TEST(AtomicFileTest, ANewFileHasTheModeLessTheUmask) {
    TempDir dir;
    for (mode_t mode : {0666, 0644, 0600}) {
        auto target = (dir.path() / fmt::format("new-{:o}", mode)).string();
        auto f = AtomicFile::Create(target, mode);
        ASSERT_TRUE(f) << f.error().message();
        ASSERT_TRUE(f->Commit());
        // For example, 0666 with a umask of 022 gives 0644, and 0600 stays 0600.
        EXPECT_EQ(modeOf(target), mode & ~currentUmask()) << fmt::format("{:o}", mode);
    }
}

// A private file stays private when replaced, whatever the umask and the
// mode asked for a new file; a shared one stays shared.
TEST(AtomicFileTest, AReplacedFileKeepsItsPermissions) {
    TempDir dir;
    // With the umask fixed at 022, a fresh 0666 file would come out 0644. Modes such as 0600, 0604
    // and 0400 differ from that, so matching them shows the target's mode was copied.
    const mode_t saved = ::umask(022);
    for (mode_t kept : {0600, 0640, 0604, 0644, 0755, 0400}) {
        auto target = dir.file(fmt::format("kept-{:o}", kept), "old", fs::perms::owner_all);
        // chmod sets the exact bits after creation, so the kept mode is not shaped by the umask.
        ASSERT_EQ(::chmod(target.c_str(), kept), 0);
        auto f = AtomicFile::Create(target, 0666);
        ASSERT_TRUE(f) << f.error().message();
        // Never wider than the target, not even before the commit.
        EXPECT_EQ(modeOf(f->temp_path()), kept) << fmt::format("{:o}", kept);
        ASSERT_TRUE(f->Write("new"));
        ASSERT_TRUE(f->Commit());
        EXPECT_EQ(modeOf(target), kept) << fmt::format("{:o}", kept);
        EXPECT_EQ(slurp(target), "new");
    }
    ::umask(saved);
}

// Write-back runs in steps of kWriteBackBytes; writes of any size, across
// and exactly on step boundaries, still give the bytes in order.
TEST(AtomicFileTest, WritesAcrossWriteBackStepsKeepEveryByte) {
    // In the first case, 1 + (kStep - 1) ends exactly on the first boundary, and the next 1-byte
    // write starts the second step.
    constexpr auto kStep = static_cast<std::size_t>(AtomicFile::kWriteBackBytes);
    const std::vector<std::vector<std::size_t>> cases = {
        {1, kStep - 1, 1, kStep, 7},          // ends and starts exactly on steps
        {3 * kStep + 5},                      // one write spanning several steps
        {kStep / 2, kStep, kStep, kStep / 2}, // each write straddles a boundary
        {2 * kStep},                          // ends exactly on a step
    };
    TempDir dir;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto target = (dir.path() / fmt::format("out-{}", i)).string();
        auto f = AtomicFile::Create(target);
        ASSERT_TRUE(f) << f.error().message();
        std::string expected;
        for (std::size_t size : cases[i]) {
            std::string piece(size, '\0');
            for (std::size_t j = 0; j < size; ++j)
                piece[j] = static_cast<char>((expected.size() + j) * 131 % 251);
            ASSERT_TRUE(f->Write(piece)) << "case " << i;
            expected += piece;
        }
        EXPECT_EQ(f->bytes_written(), static_cast<std::int64_t>(expected.size()));
        ASSERT_TRUE(f->Commit()) << "case " << i;
        EXPECT_TRUE(slurp(target) == expected) << "case " << i;
    }
    // One entry per case means each commit left exactly its target.
    EXPECT_EQ(names(dir.path()).size(), cases.size()) << "no temporary file stays behind";
}

TEST(AtomicFileTest, AnUncommittedFileLeavesTheOldOneIntact) {
    TempDir dir;
    auto target = dir.file("clip.mp3", "old", fs::perms::owner_read | fs::perms::owner_write);
    {
        // The target is owner read/write, so the temporary file shows 0600 here.
        auto f = AtomicFile::Create(target, 0600);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->Write("half a reco"));
        struct stat st {};
        ASSERT_EQ(::stat(f->temp_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Moving keeps one owner of the temporary file.
        AtomicFile moved = std::move(*f);
    }
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"clip.mp3"});
}

TEST(AtomicFileTest, TargetsThatCannotBeWritten) {
    TempDir dir;
    auto file = dir.file("plain", "x", fs::perms::owner_all);
    struct Case {
        std::string target;
        std::string err;
    } cases[] = {
        {file + "/x.mp3", "create " + file + "/x.mp3: not a directory"},
        {dir.str() + "/missing/x.mp3", "create " + dir.str() +
                                           "/missing/x.mp3: no such file or "
                                           "directory"},
        {dir.str(), "create " + dir.str() + ": is a directory"},
    };
    for (const auto& c : cases) {
        auto f = AtomicFile::Create(c.target);
        ASSERT_FALSE(f) << c.target;
        EXPECT_EQ(f.error().message(), c.err);
    }
    // None of the failed creates left a temporary file behind.
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"plain"});

    // Root is not bound by directory permission bits, so the read-only directory would not refuse
    // it.
    if (::geteuid() != 0) { // root writes anywhere
        fs::create_directory(dir.path() / "ro");
        // Owner read and execute only: the directory can be listed and entered, but no entry can
        // be created in it.
        fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        auto f = AtomicFile::Create((dir.path() / "ro" / "x.mp3").string());
        ASSERT_FALSE(f);
        EXPECT_EQ(f.error().message(),
                  "create " + (dir.path() / "ro" / "x.mp3").string() + ": permission denied");
    }
}

TEST(AtomicFileTest, DevicesAreWrittenDirectly) {
    auto full = AtomicFile::Create("/dev/full");
    ASSERT_TRUE(full) << full.error().message();
    // /dev/full opens fine, but any write to it fails with ENOSPC. The error comes from Write
    // itself, which shows the bytes go straight to the device and not to a temporary file.
    auto st = full->Write("bytes");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "write /dev/full: no space left on device");

    auto null = AtomicFile::Create("/dev/null");
    ASSERT_TRUE(null);
    EXPECT_TRUE(null->Write("bytes"));
    EXPECT_TRUE(null->Commit());
    struct stat s {};
    ASSERT_EQ(::stat("/dev/null", &s), 0);
    // /dev/null is still a character device after Commit, so it was not replaced by a renamed
    // regular file.
    EXPECT_TRUE(S_ISCHR(s.st_mode));
}

TEST(AtomicFileTest, AFailedRenameRemovesTheTemporaryFile) {
    TempDir dir;
    auto target = (dir.path() / "out").string();
    auto f = AtomicFile::Create(target);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->Write("bytes"));
    // Something else took the name meanwhile, in a form rename cannot replace.
    fs::create_directories(dir.path() / "out" / "busy");
    auto st = f->Commit();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "rename " + f->temp_path() + " " + target + ": is a directory");
    // Only the directory remains, so the failed Commit deleted the temporary file.
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"out"});
}

} // namespace
} // namespace quon
