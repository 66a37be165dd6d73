/*
 * Tests Store, which keeps a token per host in the OS keyring and falls back to auth.json under
 * the config directory when the keyring fails. The fixture hands each Store a FakeKeyring and
 * keeps a raw pointer to it, so a test can break it, mark it as having no bus or make it fail
 * after construction, then inspect both the fake's entries and the file. Cases cover the JSON
 * written to each place, one warning line per Store, which source wins, corrupt and unreadable
 * files, file modes, atomic replacement, a planted symlink and concurrent writers.
 */
#include "pkg/tokenstore/store.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "pkg/tokenstore/authfile.hpp"
#include "support/fake_keyring.hpp"
#include "support/temp_env.hpp"

namespace quon::pkg::tokenstore {
namespace {

using namespace std::chrono;
using quon::testing::ScopedEnv;
using quon::testing::TempDir;
using testing::FakeKeyring;

namespace fs = std::filesystem;

// The expiry has nine fractional digits so a round trip proves the fraction survives in full, as
// 03:04:05.678901234Z shows.
Token sampleToken(const std::string& access) {
    return Token{access, "refresh-" + access,
                 TimePoint{sys_days{2030y / 1 / 2} + 3h + 4min + 5s + 678901234ns}, "calls:read"};
}

// Only the permission bits are compared, so checks against 0600 and 0700 ignore the file type
// bits.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// A failed read is recorded as a test failure and yields an empty string, so the calling check
// fails instead of the test crashing.
std::string slurp(const std::string& path) {
    auto data = read_file(path);
    EXPECT_TRUE(data) << data.error().message();
    return data ? *data : "";
}

// Creates missing parent directories so a file can be planted before the store ever made its
// config directory; the stream closes at the end of the statement.
void writeText(const std::string& path, std::string_view text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class StoreTest : public ::testing::Test {
  protected:
    // Members initialize in declaration order: keyring is set to nullptr before store, and
    // makeKeyring then sets it while building store; home, the environment and warnings come
    // earlier too, so the Store sees them.
    StoreTest() : store(&warnings, makeKeyring()) {}

    // The Store owns the fake; keyring stays a non-owning pointer, valid as long as store is.
    std::unique_ptr<Keyring> makeKeyring() {
        auto fake = std::make_unique<FakeKeyring>();
        keyring = fake.get();
        return fake;
    }

    // The fake reports this reason on every call; warnings quote it after a prefix that depends on
    // the operation that failed.
    void breakKeyring() { keyring->broken = "Cannot autolaunch D-Bus without X11 $DISPLAY"; }

    // The single line a Store writes the first time the keyring fails, naming the fallback path.
    std::string warningFor(std::string_view reason) const {
        return fmt::format("warning: OS keyring unavailable ({}); falling back to {} (mode 0600)\n",
                           reason, authPath);
    }

    // Entries are keyed by service and host, with quon-cli as the service; a missing entry gives
    // an empty string.
    std::string storedSecret(const std::string& key) const {
        auto it = keyring->entries.find({"quon-cli", key});
        return it == keyring->entries.end() ? "" : it->second;
    }

    TempDir home;
    // XDG_CONFIG_HOME points inside the temporary directory so auth.json lands there; TZ is pinned
    // to UTC so time conversion cannot depend on the machine's zone.
    ScopedEnv xdg{"XDG_CONFIG_HOME", home.str() + "/cfg"};
    ScopedEnv tz{"TZ", "UTC"};
    std::string configDir = home.str() + "/cfg/quon";
    std::string authPath = configDir + "/auth.json";
    std::ostringstream warnings;
    FakeKeyring* keyring = nullptr;
    Store store;
};

TEST_F(StoreTest, NothingStoredIsNotFoundWithoutWarning) {
    auto got = store.Get("api.example.com");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is(ErrorId::not_found));
    EXPECT_EQ(got.error().message(), "tokenstore: not found");
    EXPECT_EQ(warnings.str(), "");

    // Deleting what is not stored anywhere succeeds.
    EXPECT_TRUE(store.Delete("api.example.com"));
    EXPECT_EQ(warnings.str(), "");
}

TEST_F(StoreTest, KeyringRoundTripKeepsAllFourValues) {
    Token token = sampleToken("acc");
    ASSERT_TRUE(store.Set("api.example.com", &token));

    // The keyring holds compact JSON with members in this order and the expiry in UTC with nine
    // fractional digits.
    EXPECT_EQ(storedSecret("api.example.com"),
              R"({"access_token":"acc","refresh_token":"refresh-acc",)"
              R"("expires_at":"2030-01-02T03:04:05.678901234Z","scope":"calls:read"})");
    // A successful keyring write does not create the file.
    EXPECT_FALSE(fs::exists(authPath));
    auto got = store.Get("api.example.com");
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, token);
    EXPECT_EQ(warnings.str(), "");

    ASSERT_TRUE(store.Delete("api.example.com"));
    // Delete removes the keyring entry itself, not only its content.
    EXPECT_TRUE(keyring->entries.empty());
    EXPECT_TRUE(store.Get("api.example.com").error().is(ErrorId::not_found));
}

TEST_F(StoreTest, NilTokenIsRejected) {
    auto st = store.Set("h", nullptr);
    ASSERT_FALSE(st);
    // A null token is refused with its own message.
    EXPECT_EQ(st.error().message(), "tokenstore: nil token");
}

TEST_F(StoreTest, FallbackFileHoldsSortedMembersAndWarnsOnce) {
    breakKeyring();
    Token b = sampleToken("b-token");
    Token a = sampleToken("a<&>");
    ASSERT_TRUE(store.Set("zeta.example.com", &b));
    // Written after zeta yet listed first in the file: members are sorted by key.
    ASSERT_TRUE(store.Set("alpha.example.com:8443/x", &a));

    EXPECT_EQ(slurp(authPath), R"({
  "alpha.example.com:8443/x": {
    "access_token": "a\u003c\u0026\u003e",
    "refresh_token": "refresh-a\u003c\u0026\u003e",
    "expires_at": "2030-01-02T03:04:05.678901234Z",
    "scope": "calls:read"
  },
  "zeta.example.com": {
    "access_token": "b-token",
    "refresh_token": "refresh-b-token",
    "expires_at": "2030-01-02T03:04:05.678901234Z",
    "scope": "calls:read"
  }
})");
    EXPECT_EQ(modeOf(authPath), 0600u);
    EXPECT_EQ(modeOf(configDir), 0700u);
    // No temporary file is left once the file has been replaced.
    EXPECT_FALSE(fs::exists(authPath + ".tmp"));

    auto got = store.Get("alpha.example.com:8443/x");
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, a);

    // Removing one host rewrites the file with the other members kept.
    ASSERT_TRUE(store.Delete("alpha.example.com:8443/x"));
    auto rest = slurp(authPath);
    EXPECT_EQ(rest.find("alpha"), std::string::npos);
    EXPECT_NE(rest.find("\"zeta.example.com\""), std::string::npos);
    EXPECT_TRUE(store.Get("alpha.example.com:8443/x").error().is(ErrorId::not_found));

    ASSERT_TRUE(store.Delete("zeta.example.com"));
    // Removing the last member deletes the file rather than leaving an empty object.
    EXPECT_FALSE(fs::exists(authPath));

    // Five keyring failures above, one line.
    EXPECT_EQ(warnings.str(), warningFor("keyring unavailable: Cannot autolaunch D-Bus without X11 "
                                         "$DISPLAY"));
}

TEST_F(StoreTest, WarningNamesTheFirstFailingOperation) {
    struct Case {
        const char* name;
        std::function<void(Store&)> op;
        const char* reason;
    } cases[] = {
        {"get", [](Store& s) { (void)s.Get("h"); }, "keyring error: boom"},
        {"set",
         [](Store& s) {
             Token t = sampleToken("x");
             (void)s.Set("h", &t);
         },
         "keyring unavailable: boom"},
        {"delete", [](Store& s) { (void)s.Delete("h"); }, "keyring delete failed: boom"},
    };
    // Each case gets a fresh Store and runs its operation twice: one line must appear, and its
    // prefix names the operation that failed first.
    for (const auto& c : cases) {
        auto fake = std::make_unique<FakeKeyring>();
        fake->broken = "boom";
        std::ostringstream out;
        Store s(&out, std::move(fake));
        c.op(s);
        c.op(s);
        EXPECT_EQ(out.str(), warningFor(c.reason)) << c.name;
    }
}

// On a machine without any session bus the file is the expected store:
// reading it is quiet, and a write still says where the token went.
TEST_F(StoreTest, NoSessionBusReadsTheFileQuietlyAndWarnsOnWrite) {
    Token token = sampleToken("file-token");
    writeText(authPath, R"({"h":)" + ToJSON(token) + "}");
    // no_bus makes the fake report a missing session bus; reads then come from the file with no
    // warning.
    keyring->no_bus = true;

    auto got = store.Get("h");
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, token);
    EXPECT_TRUE(store.Get("other").error().is(ErrorId::not_found));
    EXPECT_EQ(warnings.str(), "");

    ASSERT_TRUE(store.Set("h", &token));
    EXPECT_EQ(warnings.str(), warningFor("keyring unavailable: no D-Bus session bus"));

    std::ostringstream out;
    auto fake = std::make_unique<FakeKeyring>();
    fake->no_bus = true;
    // A new Store, so the delete is its first keyring failure and the reason is worded for delete.
    Store deleting(&out, std::move(fake));
    ASSERT_TRUE(deleting.Delete("h"));
    EXPECT_EQ(out.str(), warningFor("keyring delete failed: no D-Bus session bus"));
}

TEST_F(StoreTest, NullWarningWriterDiscards) {
    auto fake = std::make_unique<FakeKeyring>();
    fake->broken = "boom";
    // A null warning writer drops the warning; the file fallback still serves Set and Get.
    Store s(nullptr, std::move(fake));
    Token t = sampleToken("x");
    ASSERT_TRUE(s.Set("h", &t));
    EXPECT_EQ(*s.Get("h"), t);
}

TEST_F(StoreTest, WarningShowsUnknownWhenNoConfigDirectory) {
    ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv noHome("HOME", std::nullopt);
    breakKeyring();
    auto got = store.Get("h");
    ASSERT_FALSE(got);
    // With neither XDG_CONFIG_HOME nor HOME the file path cannot be resolved: Get fails with that
    // error rather than not_found, and the warning shows <unknown>.
    EXPECT_EQ(got.error().message(), "resolve home dir: $HOME is not defined");
    EXPECT_NE(warnings.str().find("falling back to <unknown> (mode 0600)"), std::string::npos)
        << warnings.str();
}

TEST_F(StoreTest, KeyringWriteRemovesStaleFileMember) {
    Token stale = sampleToken("stale");
    Token other = sampleToken("other");
    keyring->broken = "down";
    ASSERT_TRUE(store.Set("h", &stale));
    ASSERT_TRUE(store.Set("other", &other));
    // Clearing broken lets the keyring work again for the next write.
    keyring->broken.reset();

    Token fresh = sampleToken("fresh");
    ASSERT_TRUE(store.Set("h", &fresh));
    // The new token goes to the keyring and the file's copy of h is removed, while other members
    // stay.
    EXPECT_NE(storedSecret("h").find("\"fresh\""), std::string::npos);
    auto left = slurp(authPath);
    EXPECT_EQ(left.find("\"h\""), std::string::npos) << left;
    EXPECT_NE(left.find("\"other\""), std::string::npos) << left;

    // Moving the last file member to the keyring deletes the file.
    ASSERT_TRUE(store.Set("other", &other));
    EXPECT_FALSE(fs::exists(authPath));
}

TEST_F(StoreTest, KeyringEntryWinsOverFile) {
    Token inFile = sampleToken("file");
    keyring->broken = "down";
    ASSERT_TRUE(store.Set("h", &inFile));
    keyring->broken.reset();
    // An entry placed straight into the fake's map is what Get returns, although the file also
    // holds h.
    keyring->entries[{"quon-cli", "h"}] = ToJSON(sampleToken("ring"));
    EXPECT_EQ(store.Get("h")->access_token, "ring");
}

TEST_F(StoreTest, CorruptKeyringEntryFailsWithoutConsultingFile) {
    keyring->broken = "down";
    Token inFile = sampleToken("file");
    ASSERT_TRUE(store.Set("h", &inFile));
    keyring->broken.reset();
    keyring->entries[{"quon-cli", "h"}] = "{not json";

    // A keyring entry that does not decode is an error, not a miss: the file copy is not used.
    auto got = store.Get("h");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message().rfind("decode token: invalid JSON: parse error", 0), 0)
        << got.error().message();

    Token fresh = sampleToken("fresh");
    // A later Set overwrites the corrupt entry and reads back.
    ASSERT_TRUE(store.Set("h", &fresh));
    EXPECT_EQ(*store.Get("h"), fresh);
}

TEST_F(StoreTest, CorruptFileFailsGetIsReplacedByWriteAndDeletedByRemoval) {
    const std::string corrupt = "{\"h\": {\"access_token\": ";
    writeText(authPath, corrupt);
    auto got = store.Get("h");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message().rfind("decode auth.json: invalid JSON: parse error", 0), 0)
        << got.error().message();

    // A host in a corrupt file can still be deleted, and the whole file goes with it.
    ASSERT_TRUE(store.Delete("h"));
    EXPECT_FALSE(fs::exists(authPath));

    writeText(authPath, corrupt);
    breakKeyring();
    Token token = sampleToken("t");
    // With the keyring broken, Set replaces the corrupt file instead of refusing to merge into it.
    ASSERT_TRUE(store.Set("h", &token));
    EXPECT_EQ(*store.Get("h"), token);
}

TEST_F(StoreTest, EmptyFileCountsAsEmpty) {
    writeText(authPath, "");
    // A zero-length file reads as no tokens, not as a parse error.
    EXPECT_TRUE(store.Get("h").error().is(ErrorId::not_found));
    breakKeyring();
    Token token = sampleToken("t");
    ASSERT_TRUE(store.Set("h", &token));
    EXPECT_EQ(*store.Get("h"), token);
}

TEST_F(StoreTest, RewriteTightensModeOfExistingFile) {
    breakKeyring();
    writeText(authPath, "{}");
    // An existing world-readable file is rewritten at 0600.
    fs::permissions(authPath, fs::perms(0644));
    Token token = sampleToken("t");
    ASSERT_TRUE(store.Set("h", &token));
    EXPECT_EQ(modeOf(authPath), 0600u);
}

// Directories stand in for read-only ones: permission bits do not stop root.
TEST_F(StoreTest, FailedWriteLeavesExistingFileWhole) {
    breakKeyring();
    Token first = sampleToken("first");
    Token second = sampleToken("second");
    ASSERT_TRUE(store.Set("a", &first));
    ASSERT_TRUE(store.Set("b", &second));
    const std::string before = slurp(authPath);

    // A directory at the temporary name makes opening it fail, for root as well; the error names
    // the temporary path and auth.json keeps its bytes.
    fs::create_directory(authPath + ".tmp");
    auto st = store.Set("c", &second);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message().rfind("open " + authPath + ".tmp: ", 0), 0)
        << st.error().message();
    EXPECT_EQ(slurp(authPath), before);

    // Delete also writes through the temporary name, so it fails the same way and leaves the file
    // whole.
    st = store.Delete("a");
    ASSERT_FALSE(st);
    EXPECT_EQ(slurp(authPath), before);
}

TEST_F(StoreTest, UnreadableFileIsNotOverwritten) {
    breakKeyring();
    // auth.json is a directory, so reading it fails; Set reports that instead of writing a fresh
    // file over it, and Get reports an error that is not not_found.
    fs::create_directories(authPath);
    Token token = sampleToken("t");
    auto st = store.Set("h", &token);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), fmt::format("read {0}: read {0}: is a directory", authPath));

    auto got = store.Get("h");
    ASSERT_FALSE(got);
    EXPECT_FALSE(got.error().is(ErrorId::not_found));
    EXPECT_TRUE(fs::is_directory(authPath));
}

TEST_F(StoreTest, KeyringThatIsThereButFailsIsNotTakenForNoToken) {
    Token inFile = sampleToken("file");
    Token inRing = sampleToken("ring");
    // The keyring works at this point, so ring-only lives only in the keyring.
    ASSERT_TRUE(store.Set("ring-only", &inRing));
    keyring->broken = "down";
    ASSERT_TRUE(store.Set("in-file", &inFile));
    keyring->broken.reset();
    // Unlike broken, failing stands for a keyring that is there but refuses; this is reported as
    // keyring_failed rather than treated as a missing token.
    keyring->failing = "the keyring is locked and unlocking it needs a password prompt";

    // A copy in the file still serves; without one the reason is the answer.
    EXPECT_EQ(*store.Get("in-file"), inFile);
    auto got = store.Get("ring-only");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is(ErrorId::keyring_failed));
    EXPECT_EQ(got.error().message(), "tokenstore: cannot read the keyring: the keyring is locked "
                                     "and unlocking it needs a password prompt");

    // Delete removes the file copy but reports the entry it could not remove.
    auto del = store.Delete("in-file");
    ASSERT_FALSE(del);
    EXPECT_TRUE(del.error().is(ErrorId::keyring_failed));
    EXPECT_EQ(del.error().message(), "tokenstore: could not remove the token from the keyring: "
                                     "the keyring is locked and unlocking it needs a password "
                                     "prompt");
    EXPECT_FALSE(fs::exists(authPath));

    // Once the keyring answers again its entry is still there.
    keyring->failing.reset();
    EXPECT_EQ(*store.Get("ring-only"), inRing);
}

TEST_F(StoreTest, DecodeErrorsDoNotQuoteTheTokenText) {
    // A token-like value is embedded in both a truncated file and a malformed keyring entry;
    // neither decode error may contain its prefix.
    const std::string secret = "eyJhbGciOiJIUzI1NiJ9.c2VjcmV0";
    writeText(authPath, "{\"h\": {\"access_token\": \"" + secret);
    keyring->entries[{"quon-cli", "k"}] = "{\"access_token\": \"" + secret + "\" x";
    for (const char* key : {"h", "k"}) {
        auto got = store.Get(key);
        ASSERT_FALSE(got) << key;
        EXPECT_EQ(got.error().message().find("eyJ"), std::string::npos) << got.error().message();
        EXPECT_NE(got.error().message().find("invalid JSON: parse error"), std::string::npos)
            << got.error().message();
    }
}

TEST_F(StoreTest, TokensNeverGoThroughALinkPlantedAtTheTemporaryName) {
    breakKeyring();
    fs::create_directories(configDir);
    const std::string victim = home.str() + "/victim";
    // The symlink at the temporary name points to a path that does not exist, so a write that
    // followed it would create victim.
    fs::create_symlink(victim, authPath + ".tmp");

    Token token = sampleToken("t");
    ASSERT_TRUE(store.Set("h", &token));
    EXPECT_FALSE(fs::exists(victim));
    // symlink_status looks at auth.json itself: it must be a regular file, not the planted link
    // renamed into place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(authPath)));
    EXPECT_EQ(*store.Get("h"), token);
    // Writes leave a .lock file beside auth.json, also at 0600.
    EXPECT_EQ(modeOf(authPath + ".lock"), 0600u);
}

// Processes that change auth.json at the same time each keep their change:
// every host ends with the token of its last round.
TEST_F(StoreTest, ParallelWritersLoseNoToken) {
    constexpr int kHosts = 6;
    constexpr int kRounds = 40;
    breakKeyring();
    std::vector<pid_t> children;
    for (int h = 0; h < kHosts; ++h) {
        // Each writer is a separate process, so nothing inside one Store can keep their
        // read-modify-write cycles apart; only the file itself can.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int round = 0; round < kRounds; ++round) {
                Token token = sampleToken(fmt::format("host{}-round{}", h, round));
                // storeInFile and removeFromFile work on auth.json directly; the scratch entry
                // adds a write and a removal each round that race with the other children.
                ok = storeInFile(fmt::format("scratch{}", h), token) && ok;
                ok = storeInFile(fmt::format("host{}", h), token) && ok;
                ok = removeFromFile(fmt::format("scratch{}", h)) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child reports any failed call through its exit status.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto tokens = parseTokenMap(slurp(authPath));
    ASSERT_TRUE(tokens) << tokens.error().message();
    // Six host members and no scratch member remain, since every scratch entry was removed in its
    // own round.
    ASSERT_EQ(tokens->size(), size_t{kHosts});
    for (int h = 0; h < kHosts; ++h)
        EXPECT_EQ(tokens->at(fmt::format("host{}", h)).access_token,
                  fmt::format("host{}-round{}", h, kRounds - 1));
}

} // namespace
} // namespace quon::pkg::tokenstore
