// The credential store against real Secret Services.
//
// Two kinds of tests:
//   - SessionKeyring: the session's own keyring, which scripts/session starts and unlocks. Outside
//     scripts/session these tests skip (they would otherwise write to the user's real keyring);
//     inside it, a Secret Service that cannot be reached is a failure.
//   - PrivateBus: a bus of their own (with no Secret Service, or with a keyring daemon of their
//     own that they lock), driven through a child process of this executable, so that the
//     failures of an absent or locked store are seen as the commands report them. They need no
//     session and touch nothing outside their scratch directory.
#include "credential_store.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tvq/build_values.hpp>
#include <vector>

#include "test_files.hpp"
#include "tvq/gobject.hpp"

namespace tvq::host {
namespace {

namespace fs = std::filesystem;

// --- Handles ------------------------------------------------------------------------------------

template <class T>
using GObj = Handle<T, g_object_unref>;
using ErrorPtr = GErrorPtr;
// Gives ItemList a single function that releases the whole list. It drops the reference held on
// each item and then frees the list cells; freeing the cells alone would leak the items. A null
// list counts as empty, so a search without matches needs no special case.
void free_items(GList* l) {
    g_list_free_full(l, g_object_unref);
}
using ItemList = Handle<GList, free_items>;
using ValuePtr = Handle<SecretValue, secret_value_unref>;
using TablePtr = Handle<GHashTable, g_hash_table_unref>;

// A null error is an expected input. Some calls used here return null without setting an error,
// such as looking up an alias to which no collection is assigned, or reading a line at end of
// stream.
std::string message_of(const GError* e) {
    return e != nullptr ? e->message : "no error text";
}

// --- Texts and values -------------------------------------------------------------------------

constexpr std::string_view too_long_value =
    "Failed to store credential: Attribute 'password encoded as UTF-16' is longer than platform "
    "limit of 2560 chars";
// KeyLimits pins this limit in UTF-8 bytes: a key of 513 bytes is accepted and one of 514 gives
// this message from store, get and delete alike.
constexpr std::string_view too_long_key =
    "Failed to open keyring entry: Attribute 'user' is longer than platform limit of 513 chars";
// What follows this text depends on the machine and on the bus, so tests compare it as a prefix
// and then check that some reason comes after it.
constexpr std::string_view no_access = "Couldn't access platform secure storage: ";

// The ratio of UTF-8 bytes to UTF-16 units differs in these three: 2 to 1, 3 to 1 and 4 to 2. That
// lets the cases tell a limit counted in units from one counted in bytes or in characters.
const std::string two_byte = "\xC3\xA9";        // U+00E9, one UTF-16 unit
const std::string three_byte = "\xE2\x82\xAC";  // U+20AC, one UTF-16 unit
const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) {
        out.append(unit);
    }
    return out;
}

// The schema of the stored format, spelled out here rather than taken from the code under test.
std::string documented_schema_name() {
    // Returned by value; a caller that builds a schema from it has to keep the string in a
    // variable of its own, because the schema stores just a pointer to the text.
    return fmt::format("{}.Credential", build::identifier);
}

// The returned schema points into `name`, so that string must outlive each use of the schema; a
// temporary would leave it dangling. The zero initialisation matters as well: the attribute list
// ends at the first entry with a null name, which here is the third. With SECRET_SCHEMA_NONE the
// schema's name takes part in matching, so an item with the same attributes under another schema
// is not found.
SecretSchema documented_schema(const std::string& name) {
    SecretSchema s{};
    s.name = name.c_str();
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
}

// The table frees its keys and values with g_free, which is why even the literals are duplicated
// before they are inserted. "service" is the same for every entry, and the account alone tells one
// key from another.
TablePtr attributes_for(const std::string& account) {
    TablePtr t(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(t.get(), g_strdup("service"), g_strdup("tarvoline-app"));
    g_hash_table_insert(t.get(), g_strdup("account"), g_strdup(account.c_str()));
    return t;
}

// --- The child: runs commands against whatever bus its environment names -----------------------

// Each command prints one line: "ok", "null", "value " + text or "error " + text.
int run_commands(int argc, char** argv) {
    // Starts at 2, past the program name and the switch. Each branch moves `i` over its own
    // operands: for "store k v get k", `i` goes from 2 to 3 and 5 for the store, then to 6 and 7
    // for the get, where the loop ends. An operation whose operands are missing fails its bounds
    // test and ends in the last branch.
    for (int i = 2; i < argc;) {
        const std::string_view op = argv[i++];
        if (op == "store" && i + 1 < argc) {
            const auto r = store_credential(argv[i], argv[i + 1]);
            i += 2;
            std::cout << (r ? std::string("ok") : "error " + r.error().message) << '\n';
        } else if (op == "get" && i < argc) {
            const auto r = get_credential(argv[i++]);
            // Three outcomes have to stay apart: the call failed, it succeeded without an entry,
            // or it found a value, which may be empty. The parent splits the output at newlines,
            // so values passed through here must not contain one.
            if (!r) {
                std::cout << "error " << r.error().message << '\n';
            } else if (!r->has_value()) {
                std::cout << "null\n";
            } else {
                std::cout << "value " << **r << '\n';
            }
        } else if (op == "delete" && i < argc) {
            const auto r = delete_credential(argv[i++]);
            std::cout << (r ? std::string("ok") : "error " + r.error().message) << '\n';
        } else {
            std::cerr << "unknown command " << op << '\n';
            // The non-zero exit status makes the parent's check in PrivateBus::run fail, so a
            // mistyped command list cannot pass for a short answer.
            return 2;
        }
    }
    std::cout.flush();
    return 0;
}

// Has to stay a string literal: run() passes its data() as a C string and so relies on the
// terminating NUL.
constexpr std::string_view commands_switch = "--credential-commands";

// --- The session's keyring --------------------------------------------------------------------

// Why the session's Secret Service cannot serve the tests, if it cannot.
std::optional<std::string> session_problem() {
    // One raw pointer serves both calls. GLib wants it null on entry, and it is, because the
    // second call is reached after the first succeeded without setting it. After each call `error`
    // takes over whatever was set.
    GError* raw = nullptr;
    // Asks for no transfer session, because this check just needs the service to answer and reads
    // no secret.
    GObj<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    ErrorPtr error(raw);
    if (!service) {
        return "no Secret Service on the session bus: " + message_of(error.get());
    }
    GObj<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    error.reset(raw);
    if (!collection) {
        return "the Secret Service has no default collection: " + message_of(error.get());
    }
    // A locked collection still answers lookups, so it has to be asked about separately; otherwise
    // each test would fail later with a less direct message.
    if (secret_collection_get_locked(collection.get()) != FALSE) {
        return std::string("the Secret Service's default collection is locked");
    }
    return std::nullopt;
}

class SessionKeyring : public ::testing::Test {
  protected:
    // Skipping or failing here keeps the test body from running, but TearDown still runs; it then
    // finds no keys and does not touch the store.
    void SetUp() override {
        // The variable's presence decides, not its content, so even an empty value lets the tests
        // run.
        if (std::getenv("TVQ_TEST_SESSION") == nullptr) {
            GTEST_SKIP() << "needs the session bus and unlocked keyring of scripts/session "
                            "(run: scripts/session -- ctest --test-dir <build> -L session)";
        }
        // Being static, the probe runs once per process, and all fixtures derived from this one
        // share its answer.
        static const std::optional<std::string> problem = session_problem();
        if (problem) {
            FAIL()
                << *problem
                << " (scripts/session starts gnome-keyring unlocked; see the warning it printed)";
        }
    }

    void TearDown() override {
        // Tests may have deleted their keys already or never stored them, so this depends on
        // deleting a missing key being a success. The check is EXPECT rather than ASSERT so that
        // one failed removal does not leave the remaining keys behind.
        for (const std::string& k : m_keys) {
            const auto removed = delete_credential(k);
            EXPECT_TRUE(removed) << removed.error().message;
        }
    }

    // A key of this test and this process, removed after the test.
    std::string key(std::string_view name) {
        // With process id 4242, key("token") gives "tvq-test.4242.token". The id keeps runs that
        // go on at the same time from touching each other's entries.
        std::string k = fmt::format("tvq-test.{}.{}", ::getpid(), name);
        // Recorded before the test stores anything, so the entry is removed even when the test
        // stops halfway.
        m_keys.push_back(k);
        return k;
    }

    // A key of exactly `bytes` bytes: the test's prefix, then `fill` repeated, then ASCII.
    // Removed after the test when `remove_after` (a key the store refuses cannot be removed).
    std::string key_of_size(std::string_view name, std::size_t bytes, std::string_view fill,
                            bool remove_after) {
        // The prefix counts towards the size. With process id 4242, name "three_byte_514" and 514
        // bytes, the prefix takes 29 bytes, 161 units of 3 bytes bring the key to 512, and two 'x'
        // complete it. `fill` must not be empty, or the loop would not end, and `bytes` must be at
        // least the length of the prefix, or the padding size would wrap around.
        std::string k = fmt::format("tvq-test.{}.{}.", ::getpid(), name);
        while (k.size() + fill.size() <= bytes) {
            k.append(fill);
        }
        k.append(bytes - k.size(), 'x');
        if (remove_after) {
            m_keys.push_back(k);
        }
        return k;
    }

    // `want` without a value means that no entry may exist, which differs from an entry holding an
    // empty string. The comparison covers the full length, including any NUL bytes. A failed
    // ASSERT leaves just this helper, and the calling test goes on.
    static void expect_value(std::string_view key, const std::optional<std::string>& want) {
        const auto got = get_credential(key);
        ASSERT_TRUE(got) << got.error().message;
        if (want) {
            ASSERT_TRUE(got->has_value()) << "no entry";
            EXPECT_EQ(**got, *want);
        } else {
            EXPECT_FALSE(got->has_value()) << "unexpected entry: " << got->value_or("");
        }
    }

    static void store_ok(std::string_view key, std::string_view value) {
        const auto stored = store_credential(key, value);
        ASSERT_TRUE(stored) << stored.error().message;
    }

  private:
    // GoogleTest builds a new fixture object for each test, so the list starts empty and holds the
    // keys of one test.
    std::vector<std::string> m_keys;
};

// `name` becomes part of the test's name, so it is limited to letters, digits and underscores and
// must be unique within the suite. `error` is a view and needs text that lives as long as the
// program, such as a literal.
struct ValueCase {
    const char* name;
    std::string value;
    std::optional<std::string_view> error;  // none: the value is stored
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the type.
// Without it, failure output would dump the case's bytes, which run to thousands for the long
// values.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

// SessionKeyring is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base. Set-up and clean-up are inherited.
class ValueLimits : public SessionKeyring, public ::testing::WithParamInterface<ValueCase> {};

// Limits in UTF-16 code units, not bytes or characters, and nothing written when refused.
TEST_P(ValueLimits, StoresOrRefusesBeforeTouchingTheStore) {
    const ValueCase& c = GetParam();
    // Two keys, because a refused store could do harm in two ways: by damaging the value already
    // there, or by leaving a new entry behind. Both are read back after the refusal.
    const std::string existing = key("existing");
    const std::string fresh = key("fresh");
    store_ok(existing, "earlier value");

    const auto over_existing = store_credential(existing, c.value);
    const auto over_fresh = store_credential(fresh, c.value);
    if (c.error) {
        ASSERT_FALSE(over_existing);
        EXPECT_EQ(over_existing.error().message, *c.error);
        ASSERT_FALSE(over_fresh);
        EXPECT_EQ(over_fresh.error().message, *c.error);
        expect_value(existing, "earlier value");
        expect_value(fresh, std::nullopt);
    } else {
        ASSERT_TRUE(over_existing) << over_existing.error().message;
        ASSERT_TRUE(over_fresh) << over_fresh.error().message;
        expect_value(existing, c.value);
        expect_value(fresh, c.value);
    }
}

// The cases sit on both sides of 1280 units, the 2560 bytes of UTF-16 that the error text names.
// 1278 letters and one astral character make 1280 and pass, while 1279 and one make 1281 and fail.
// 1280 three-byte characters are 3840 bytes of UTF-8 and still pass. The value with a NUL is built
// with its length, 12, since a plain literal would end after "before".
INSTANTIATE_TEST_SUITE_P(
    Values, ValueLimits,
    ::testing::Values(
        ValueCase{"empty", "", std::nullopt},
        ValueCase{"embedded_nul", std::string("before\0after", 12), std::nullopt},
        ValueCase{"mixed_text", "Bl" + two_byte + "b" + three_byte + " " + astral + "\n{\"k\":1}",
                  std::nullopt},
        ValueCase{"ascii_1280", std::string(1280, 'a'), std::nullopt},
        ValueCase{"ascii_1281", std::string(1281, 'a'), too_long_value},
        ValueCase{"two_byte_1280_is_2560_bytes", repeat(two_byte, 1280), std::nullopt},
        ValueCase{"two_byte_1281", repeat(two_byte, 1281), too_long_value},
        ValueCase{"three_byte_1280_is_3840_bytes", repeat(three_byte, 1280), std::nullopt},
        ValueCase{"astral_640_is_1280_units", repeat(astral, 640), std::nullopt},
        ValueCase{"astral_640_and_ascii", repeat(astral, 640) + "a", too_long_value},
        ValueCase{"astral_641", repeat(astral, 641), too_long_value},
        ValueCase{"ascii_1278_and_astral", std::string(1278, 'a') + astral, std::nullopt},
        ValueCase{"ascii_1279_and_astral", std::string(1279, 'a') + astral, too_long_value},
        ValueCase{"not_utf8", "ab\xFF", "Failed to store credential: Data is not UTF-8 encoded"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// `bytes` is the size of the whole key, prefix included. `accepted` sets both the expected results
// and whether the key is put down for removal.
struct KeyCase {
    const char* name;
    std::size_t bytes;
    std::string fill;
    bool accepted;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyLimits : public SessionKeyring, public ::testing::WithParamInterface<KeyCase> {};

// The key's limit is in UTF-8 bytes and applies to all three commands alike.
TEST_P(KeyLimits, AppliesToEveryCommand) {
    const KeyCase& c = GetParam();
    // Refused keys are not recorded: delete_credential would refuse them in TearDown too and fail
    // the test there.
    const std::string k = key_of_size(c.name, c.bytes, c.fill, c.accepted);
    ASSERT_EQ(k.size(), c.bytes);
    // All three commands run before anything is checked, so a refused store does not keep the read
    // and the delete from being tried.
    const auto stored = store_credential(k, "v");
    const auto read = get_credential(k);
    const auto deleted = delete_credential(k);
    if (c.accepted) {
        ASSERT_TRUE(stored) << stored.error().message;
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(read->value_or("<none>"), "v");
        ASSERT_TRUE(deleted) << deleted.error().message;
        expect_value(k, std::nullopt);
    } else {
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().message, too_long_key);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, too_long_key);
        ASSERT_FALSE(deleted);
        EXPECT_EQ(deleted.error().message, too_long_key);
    }
}

// The three-byte cases show that bytes are counted: a key of 514 bytes filled with such characters
// has fewer than 513 characters and must still be refused.
INSTANTIATE_TEST_SUITE_P(Keys, KeyLimits,
                         ::testing::Values(KeyCase{"ascii_513", 513, "k", true},
                                           KeyCase{"ascii_514", 514, "k", false},
                                           KeyCase{"three_byte_513", 513, three_byte, true},
                                           KeyCase{"three_byte_514", 514, three_byte, false}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SessionKeyring, RoundTripAndOverwrite) {
    const std::string k = key("token");
    store_ok(k, "first");
    expect_value(k, "first");
    store_ok(k, "second");
    expect_value(k, "second");
    // An empty value is a stored value and must read back as "", not as a missing entry.
    store_ok(k, "");
    expect_value(k, "");
}

// Covers a key that was never stored and a key that has been deleted, since both must behave the
// same. The fixture's clean-up relies on this.
TEST_F(SessionKeyring, MissingKeysReadAsNullAndDeleteAsSuccess) {
    const std::string k = key("never-stored");
    expect_value(k, std::nullopt);
    const auto deleted_missing = delete_credential(k);
    ASSERT_TRUE(deleted_missing) << deleted_missing.error().message;

    store_ok(k, "v");
    const auto deleted = delete_credential(k);
    ASSERT_TRUE(deleted) << deleted.error().message;
    expect_value(k, std::nullopt);
    const auto deleted_again = delete_credential(k);
    EXPECT_TRUE(deleted_again) << deleted_again.error().message;
}

// Keys are matched exactly: case, blanks and a look-alike of the label all name other entries.
TEST_F(SessionKeyring, KeysAreMatchedExactly) {
    // The differences are case, a trailing blank, a leading blank, the label that the entry for
    // "token" carries, and "tok", which is a prefix of "token". The later index checks depend on
    // this order.
    const std::vector<std::string> keys = {
        key("Token"), key("token"), key("TOKEN "), key(" token"), key("token.tarvoline-app"),
        key("tok")};
    // Everything is stored before anything is read. If two keys named the same entry, the later
    // store would overwrite the earlier value, and the read loop would show it.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        store_ok(keys[i], fmt::format("value {}", i));
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        expect_value(keys[i], fmt::format("value {}", i));
    }
    // The stored neighbour is "TOKEN " with a blank, so a lookup that trimmed blanks or ignored
    // case would find an entry here.
    expect_value(key("TOKEN"), std::nullopt);

    // Deletes "token" and then looks at "Token" and "tok", the entries that a looser match would
    // have taken along.
    const auto deleted = delete_credential(keys[1]);
    ASSERT_TRUE(deleted) << deleted.error().message;
    expect_value(keys[1], std::nullopt);
    expect_value(keys[0], "value 0");
    expect_value(keys[5], "value 5");
}

// A NUL would cut the key short on the bus and name the entry of its prefix.
TEST_F(SessionKeyring, KeyWithNulIsRefusedAndLeavesItsPrefixAlone) {
    const std::string prefix = key("nul");
    store_ok(prefix, "prefix value");
    // The length is given because the literal begins with a NUL and would otherwise count as
    // empty. The key is not recorded for removal, since deleting it is refused; the prefix is.
    const std::string with_nul = prefix + std::string("\0tail", 5);
    constexpr std::string_view refused =
        "Failed to open keyring entry: Attribute user is invalid: cannot contain a NUL character";

    const auto stored = store_credential(with_nul, "other");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message, refused);
    const auto read = get_credential(with_nul);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, refused);
    const auto deleted = delete_credential(with_nul);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().message, refused);
    // Had the key been cut at the NUL, the store would have replaced this value with "other" and
    // the delete would have removed it.
    expect_value(prefix, "prefix value");
}

// The stored form: one item of the documented schema in the default collection, the key as
// account, the label key + ".tarvoline-app", the value's bytes as text/plain; an overwrite
// replaces the item instead of adding one.
TEST_F(SessionKeyring, EntryHasTheStoredForm) {
    const std::string k = key("form");
    // Stored twice on purpose: the single item expected below then proves that the second store
    // replaced the first.
    store_ok(k, "first");
    store_ok(k, "second");

    GError* raw = nullptr;
    // Secrets travel over a transfer session, so one is requested here, unlike in session_problem,
    // which reads none.
    GObj<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    ErrorPtr error(raw);
    ASSERT_TRUE(service) << message_of(error.get());
    const std::string schema_name = documented_schema_name();
    const SecretSchema schema = documented_schema(schema_name);
    const TablePtr attributes = attributes_for(k);
    // Without SECRET_SEARCH_ALL the search stops at one match, and a count of one would prove
    // nothing. Without SECRET_SEARCH_LOAD_SECRETS the items come without their secret values.
    ItemList items(secret_service_search_sync(
        service.get(), &schema, attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &raw));
    error.reset(raw);
    // The error is checked rather than the list, because a null list is also the normal result of
    // a search that matched nothing.
    ASSERT_FALSE(error) << message_of(error.get());
    // Has to be an ASSERT: the next line reads the first cell, which does not exist in an empty
    // list.
    ASSERT_EQ(g_list_length(items.get()), 1U);
    // Borrowed from `items`, which holds the reference and so must stay alive while the item is in
    // use.
    auto* item = SECRET_ITEM(items->data);

    const GCharPtr label(secret_item_get_label(item));
    EXPECT_STREQ(label.get(), (k + ".tarvoline-app").c_str());
    const ValuePtr secret(secret_item_get_secret(item));
    ASSERT_TRUE(secret);
    EXPECT_STREQ(secret_value_get_content_type(secret.get()), "text/plain");
    EXPECT_STREQ(secret_value_get_text(secret.get()), "second");

    GObj<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    error.reset(raw);
    ASSERT_TRUE(collection) << message_of(error.get());
    const std::string collection_path =
        g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));
    const std::string item_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix. The added slash keeps a collection whose name merely begins the same from matching:
    // ".../login2/1" does not start with ".../login/".
    EXPECT_EQ(item_path.rfind(collection_path + "/", 0), 0U) << item_path;
}

// `expected` is the whole outcome as one line, in the wording that run_commands prints, so that a
// success and a failure can share one comparison.
struct ForeignCase {
    const char* name;
    std::string secret;
    std::string expected;  // "value " + text, or "error " + text
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.name;
}

class ForeignEntry : public SessionKeyring, public ::testing::WithParamInterface<ForeignCase> {};

// An entry of the documented form written by another client is read; bytes that are not UTF-8
// are refused rather than passed on.
TEST_P(ForeignEntry, IsReadByTheDocumentedForm) {
    const ForeignCase& c = GetParam();
    const std::string k = key(c.name);
    const std::string schema_name = documented_schema_name();
    const SecretSchema schema = documented_schema(schema_name);
    // The size is passed explicitly, and the constructor does not check the bytes against the
    // content type, so text that is not UTF-8 can be stored under "text/plain".
    const ValuePtr secret(
        secret_value_new(c.secret.data(), static_cast<gssize>(c.secret.size()), "text/plain"));
    GError* raw = nullptr;
    // Goes to the store through libsecret directly, past the code under test. The attributes are
    // name and value pairs ended by a null pointer. The label is deliberately not the usual one,
    // so a read that depended on the label would miss the entry.
    const gboolean stored = secret_password_store_binary_sync(
        &schema, SECRET_COLLECTION_DEFAULT, "written by another client", secret.get(), nullptr,
        &raw, "service", "tarvoline-app", "account", k.c_str(), nullptr);
    const ErrorPtr error(raw);
    ASSERT_TRUE(stored) << message_of(error.get());

    const auto read = get_credential(k);
    // Folds the three outcomes of a read into one string. An entry that was not found becomes
    // "null", which no case expects, so it shows up as a plain mismatch.
    const std::string got = !read                ? "error " + read.error().message
                            : !read->has_value() ? std::string("null")
                                                 : "value " + **read;
    EXPECT_EQ(got, c.expected);
}

// The last case holds the first two bytes of a three-byte character, so it is valid up to the
// point where the text breaks off.
INSTANTIATE_TEST_SUITE_P(
    Foreign, ForeignEntry,
    ::testing::Values(ForeignCase{"text", "written elsewhere", "value written elsewhere"},
                      ForeignCase{"not_utf8", "\xFF\xFE",
                                  "error Failed to read credential: Data is not UTF-8 encoded"},
                      ForeignCase{"truncated_sequence", "ok\xE2\x82",
                                  "error Failed to read credential: Data is not UTF-8 encoded"}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

// --- Private buses ----------------------------------------------------------------------------

// A D-Bus bus of the test's own, optionally with a gnome-keyring daemon (unlocked with a
// throw-away password), and child runs of the commands against it.
class PrivateBus : public test_support::ScratchDirTest {
  protected:
    // Goes in reverse order of starting: our connection, then the keyring daemon, which is a
    // client of the bus, then the bus. The base class comes last because both daemons keep their
    // files in the scratch directory. Tests that started less are covered, since null handles are
    // passed over.
    void TearDown() override {
        if (m_connection) {
            g_dbus_connection_close_sync(m_connection.get(), nullptr, nullptr);
            m_connection.reset();
        }
        stop(m_keyring);
        stop(m_bus);
        ScratchDirTest::TearDown();
    }

    // A bus with no activatable services: nothing answers a name that nobody owns.
    void start_bus() {
        // Fatal checks in here return from this function alone, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE. The bus picks its own socket name below the listen directory,
        // and so its address is known only once the daemon prints it.
        const fs::path config = root() / "bus.conf";
        test_support::write_file(
            config,
            fmt::format("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                        "1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig>\n"
                        "  <type>session</type>\n"
                        "  <listen>unix:dir={}</listen>\n"
                        "  <auth>EXTERNAL</auth>\n"
                        "  <policy context=\"default\">\n"
                        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                        "    <allow eavesdrop=\"true\"/>\n"
                        "    <allow own=\"*\"/>\n"
                        "  </policy>\n"
                        "</busconfig>\n",
                        root().string()));
        GError* raw = nullptr;
        const std::string config_arg = "--config-file=" + config.string();
        GObj<GSubprocessLauncher> launcher(
            g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
        g_subprocess_launcher_set_stderr_file_path(launcher.get(), (root() / "bus.log").c_str());
        // With --nofork the spawned process is the daemon itself, which lets stop() signal it and
        // wait for it. --print-address=1 writes the address to descriptor 1, the pipe read below.
        m_bus.reset(g_subprocess_launcher_spawn(launcher.get(), &raw, "dbus-daemon", "--nofork",
                                                "--print-address=1", config_arg.c_str(), nullptr));
        ErrorPtr error(raw);
        ASSERT_TRUE(m_bus) << "dbus-daemon: " << message_of(error.get());
        GObj<GDataInputStream> out(
            g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_bus.get())));
        // Blocks until the daemon prints its address, so it also serves as the wait for the bus to
        // be ready. If the daemon exits first, the line is null and there may be no error.
        const GCharPtr line(g_data_input_stream_read_line_utf8(out.get(), nullptr, nullptr, &raw));
        error.reset(raw);
        ASSERT_TRUE(line) << "no address from dbus-daemon: " << message_of(error.get());
        m_address = line.get();
        // A connection of its own, as the shared one from g_bus_get would lead to the session's
        // bus. The message bus flag makes GLib perform the initial Hello, without which the bus
        // accepts no other calls.
        m_connection.reset(g_dbus_connection_new_for_address_sync(
            m_address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &raw));
        error.reset(raw);
        ASSERT_TRUE(m_connection) << message_of(error.get());
    }

    // gnome-keyring's Secret Service on the bus, its login keyring created and unlocked. Its
    // home and runtime directories are in the scratch directory; it has no display, so any
    // prompt it would show fails at once.
    void start_keyring() {
        // Needs start_bus first: the daemon gets its bus from m_address, and the wait at the end
        // uses m_connection.
        const fs::path home = root() / "home";
        const fs::path runtime = root() / "runtime";
        fs::create_directories(home);
        fs::create_directory(runtime);
        // A runtime directory must be accessible to its owner alone, and the mode at creation
        // depends on the umask, so it is set explicitly.
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        GObj<GSubprocessLauncher> launcher(g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
            G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE)));
        g_subprocess_launcher_set_stdout_file_path(launcher.get(),
                                                   (root() / "keyring.log").c_str());
        child_environment(launcher.get());
        g_subprocess_launcher_setenv(launcher.get(), "HOME", home.c_str(), TRUE);
        g_subprocess_launcher_setenv(launcher.get(), "XDG_DATA_HOME",
                                     (home / ".local/share").c_str(), TRUE);
        g_subprocess_launcher_setenv(launcher.get(), "XDG_CONFIG_HOME", (home / ".config").c_str(),
                                     TRUE);
        g_subprocess_launcher_setenv(launcher.get(), "XDG_CACHE_HOME", (home / ".cache").c_str(),
                                     TRUE);
        g_subprocess_launcher_setenv(launcher.get(), "XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
        GError* raw = nullptr;
        // --foreground keeps the daemon as our direct child, so that it can be stopped later.
        // --unlock makes it read the password from standard input.
        m_keyring.reset(g_subprocess_launcher_spawn(launcher.get(), &raw, "gnome-keyring-daemon",
                                                    "--foreground", "--unlock",
                                                    "--components=secrets", nullptr));
        ErrorPtr error(raw);
        ASSERT_TRUE(m_keyring) << "gnome-keyring-daemon: " << message_of(error.get());
        constexpr std::string_view password = "throw-away test password";
        GOutputStream* in = g_subprocess_get_stdin_pipe(m_keyring.get());
        // Closing the pipe marks the end of the password, so no newline is sent. The close is
        // skipped after a failed write, which also keeps `raw` from being passed on while it
        // already holds an error.
        const bool written = g_output_stream_write_all(in, password.data(), password.size(),
                                                       nullptr, nullptr, &raw) != FALSE &&
                             g_output_stream_close(in, nullptr, &raw) != FALSE;
        error.reset(raw);
        ASSERT_TRUE(written) << message_of(error.get());
        // Spawning returns before the daemon serves anything. Calls may be sent once it owns the
        // name.
        ASSERT_TRUE(wait_for_name("org.freedesktop.secrets", 10))
            << "the keyring daemon did not come up: "
            << test_support::read_file(root() / "keyring.log");
    }

    // Locks the keyring daemon's default collection.
    void lock_default_collection() {
        // "/" is the service's answer when no collection has the alias, and call_for_path returns
        // the same on a failed call, so one check stops both.
        const std::string path = call_for_path("ReadAlias", g_variant_new("(s)", "default"));
        ASSERT_NE(path, "/") << "no default collection";
        GVariantBuilder objects;
        g_variant_builder_init(&objects, G_VARIANT_TYPE("ao"));
        g_variant_builder_add(&objects, "o", path.c_str());
        GError* raw = nullptr;
        // g_variant_new consumes the builder and the call consumes the floating arguments, so
        // neither is freed here. The reply has to match the given type, the locked paths and a
        // prompt path, or the call counts as failed.
        GVariantPtr reply(g_dbus_connection_call_sync(
            m_connection.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.freedesktop.Secret.Service", "Lock", g_variant_new("(ao)", &objects),
            G_VARIANT_TYPE("(aoo)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
        ErrorPtr error(raw);
        ASSERT_TRUE(reply) << message_of(error.get());
    }

    // The numbers of unlocked and locked items of ours for key, as the service itself says.
    std::pair<gsize, gsize> item_counts(const std::string& key) {
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&attributes, "{ss}", "service", "tarvoline-app");
        g_variant_builder_add(&attributes, "{ss}", "account", key.c_str());
        // libsecret records the schema's name under this attribute. Naming it here restricts the
        // count to items of our schema.
        g_variant_builder_add(&attributes, "{ss}", "xdg:schema", documented_schema_name().c_str());
        GError* raw = nullptr;
        GVariantPtr reply(g_dbus_connection_call_sync(
            m_connection.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.freedesktop.Secret.Service", "SearchItems", g_variant_new("(a{ss})", &attributes),
            G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
        ErrorPtr error(raw);
        // EXPECT with an explicit return, because ASSERT can be used only in functions that return
        // void.
        EXPECT_TRUE(reply) << message_of(error.get());
        if (!reply) {
            return {0, 0};
        }
        // The reply holds the paths of unlocked items first and of locked items second. Each child
        // comes back as a new reference, which the handle releases.
        GVariantPtr unlocked(g_variant_get_child_value(reply.get(), 0));
        GVariantPtr locked(g_variant_get_child_value(reply.get(), 1));
        return {g_variant_n_children(unlocked.get()), g_variant_n_children(locked.get())};
    }

    // Runs the commands in a child whose session bus is `address`; one output line per command.
    std::vector<std::string> run(const std::string& address,
                                 const std::vector<std::string>& commands) {
        GObj<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
            static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE)));
        child_environment(launcher.get(), address);
        std::error_code ec;
        // Resolved in this process, so the child is started from this same executable whatever the
        // working directory or argv[0] is.
        const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
        // The array borrows the texts of `self`, the switch and `commands`, all of which outlive
        // the spawn. The list must end with a null pointer.
        std::vector<const gchar*> argv = {self.c_str(), commands_switch.data()};
        for (const std::string& c : commands) {
            argv.push_back(c.c_str());
        }
        argv.push_back(nullptr);
        GError* raw = nullptr;
        GObj<GSubprocess> child(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &raw));
        ErrorPtr error(raw);
        EXPECT_TRUE(child) << message_of(error.get());
        if (!child) {
            return {};
        }
        gchar* out_raw = nullptr;
        // Reads the output to its end and waits for the child to exit, so the exit state can be
        // asked for afterwards and a full pipe cannot block the child.
        const gboolean done =
            g_subprocess_communicate_utf8(child.get(), nullptr, nullptr, &out_raw, nullptr, &raw);
        const GCharPtr out(out_raw);
        error.reset(raw);
        EXPECT_TRUE(done) << message_of(error.get());
        // The exit status has a meaning only after a normal exit, so that is tested first; a child
        // ended by a signal fails here as well.
        EXPECT_TRUE(g_subprocess_get_if_exited(child.get()) &&
                    g_subprocess_get_exit_status(child.get()) == 0)
            << "the child failed";
        std::vector<std::string> lines;
        std::string_view rest = out ? out.get() : "";
        while (!rest.empty()) {
            // "ok\nvalue secret\n" gives "ok" and "value secret", with no empty line at the end. A
            // last piece without a newline is kept whole, because substr accepts npos as its
            // length.
            const std::size_t nl = rest.find('\n');
            lines.emplace_back(rest.substr(0, nl));
            rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        }
        return lines;
    }

    [[nodiscard]] const std::string& address() const { return m_address; }

  private:
    // Our environment without a display (no bus autolaunch, no prompts), on the given bus.
    void child_environment(GSubprocessLauncher* launcher, const std::string& address = {}) {
        // An empty address stands for the fixture's own bus. The keyring daemon is started that
        // way, while run() names the bus explicitly and so can also point at one that does not
        // exist.
        const std::string& bus = address.empty() ? m_address : address;
        g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", bus.c_str(), TRUE);
        g_subprocess_launcher_unsetenv(launcher, "DISPLAY");
        g_subprocess_launcher_unsetenv(launcher, "WAYLAND_DISPLAY");
        g_subprocess_launcher_unsetenv(launcher, "DBUS_STARTER_ADDRESS");
    }

    std::string call_for_path(const char* method, GVariant* args) {
        GError* raw = nullptr;
        GVariantPtr reply(g_dbus_connection_call_sync(
            m_connection.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.freedesktop.Secret.Service", method, args, G_VARIANT_TYPE("(o)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
        ErrorPtr error(raw);
        EXPECT_TRUE(reply) << message_of(error.get());
        if (!reply) {
            return "/";
        }
        const gchar* path = nullptr;
        // "&o" lends a pointer into the reply instead of copying. The returned string is built
        // from it before the reply is released.
        g_variant_get(reply.get(), "(&o)", &path);
        return path;
    }

    // Waits, on a main loop of its own, until the name has an owner or the bound passes.
    bool wait_for_name(const char* name, guint bound_seconds) {
        struct Wait {
            GMainLoop* loop;
            bool appeared;
        };
        // The watch delivers its callbacks to the context that is the thread's default when it is
        // created, so the context is pushed first. With a private one, running the loop dispatches
        // nothing that belongs to other code.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        Wait wait{g_main_loop_new(context, FALSE), false};
        // If the name already has an owner, the handler is still called, so it does not matter
        // whether the daemon or the watch comes first. No handler is set for a name without an
        // owner, and the loop simply goes on waiting.
        const guint watch = g_bus_watch_name_on_connection(
            m_connection.get(), name, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                auto* w = static_cast<Wait*>(data);
                w->appeared = true;
                g_main_loop_quit(w->loop);
            },
            nullptr, &wait, nullptr);
        // Built as a source and attached by hand, since g_timeout_add would put it on the global
        // default context, which this loop does not run.
        GSource* timeout = g_timeout_source_new_seconds(bound_seconds);
        g_source_set_callback(
            timeout,
            [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<Wait*>(data)->loop);
                return G_SOURCE_REMOVE;
            },
            &wait, nullptr);
        g_source_attach(timeout, context);
        g_main_loop_run(wait.loop);
        // Needed when the name appeared first and the timer is still pending. If it has already
        // fired, destroying it again does nothing.
        g_source_destroy(timeout);
        g_source_unref(timeout);
        g_bus_unwatch_name(watch);
        // Dispatches what the watch left queued in this context. `wait` is on the stack and has to
        // be still alive while callbacks may run, so this comes before the return.
        while (g_main_context_iteration(context, FALSE) != FALSE) {
        }
        g_main_loop_unref(wait.loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        return wait.appeared;
    }

    // Waits after the signal, so that the process is gone before the next step of the tear-down.
    // The reset makes a second call do nothing.
    static void stop(GObj<GSubprocess>& process) {
        if (process) {
            g_subprocess_send_signal(process.get(), SIGTERM);
            g_subprocess_wait(process.get(), nullptr, nullptr);
            process.reset();
        }
    }

    // Null until start_bus runs; m_keyring stays null in tests that want a bus without a Secret
    // Service. m_connection is the test's own view of the bus, separate from the connections that
    // the children open.
    GObj<GSubprocess> m_bus;
    GObj<GSubprocess> m_keyring;
    GObj<GDBusConnection> m_connection;
    std::string m_address;
};

struct UnreachableCase {
    const char* name;
    bool bus;  // false: the address names no bus at all
};

void PrintTo(const UnreachableCase& c, std::ostream* os) {
    *os << c.name;
}

class UnreachableStore : public PrivateBus,
                         public ::testing::WithParamInterface<UnreachableCase> {};

// No bus, or a bus without a Secret Service: every command says the storage is out of reach.
TEST_P(UnreachableStore, EveryCommandReportsNoAccess) {
    std::string target;
    if (GetParam().bus) {
        // A fatal failure inside the helper ends the helper alone; this macro ends the test too,
        // before it uses an empty address.
        ASSERT_NO_FATAL_FAILURE(start_bus());
        target = address();
    } else {
        // Nothing creates this socket, so connecting to it fails at once.
        target = "unix:path=" + (root() / "no-bus-here").string();
    }
    const std::vector<std::string> lines =
        run(target, {"store", "k", "v", "get", "k", "delete", "k"});
    ASSERT_EQ(lines.size(), 3U);
    // In the order of the commands given to the child, so that line i is compared with lead i.
    const std::array<std::string, 3> leads = {
        "error Failed to store credential: ", "error Failed to read credential: ",
        "error Failed to delete credential: "};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_TRUE(lines[i].starts_with(leads[i] + std::string(no_access)));
        EXPECT_GT(lines[i].size(), leads[i].size() + no_access.size()) << "no reason given";
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, UnreachableStore,
                         ::testing::Values(UnreachableCase{"no_bus", false},
                                           UnreachableCase{"no_secret_service", true}),
                         [](const ::testing::TestParamInfo<UnreachableCase>& info) {
                             return std::string(info.param.name);
                         });

// A locked collection that cannot be unlocked is a failure of every command: an entry in it is
// neither "missing" on read nor "deleted" when it is still there.
TEST_F(PrivateBus, LockedKeyringIsNoAccessNeverMissing) {
    ASSERT_NO_FATAL_FAILURE(start_bus());
    ASSERT_NO_FATAL_FAILURE(start_keyring());
    // Shows that the entry exists and can be read while the keyring is unlocked, so the failures
    // below are due to the lock. Each run is a new process and carries no state over from before
    // it.
    EXPECT_EQ(run(address(), {"store", "locked-key", "secret", "get", "locked-key"}),
              (std::vector<std::string>{"ok", "value secret"}));
    ASSERT_NO_FATAL_FAILURE(lock_default_collection());

    const std::vector<std::string> lines =
        run(address(), {"get", "locked-key", "delete", "locked-key", "store", "locked-key", "new",
                        "get", "never-stored", "delete", "never-stored"});
    ASSERT_EQ(lines.size(), 5U);
    const std::string lead =
        std::string("error Failed to read credential: ") + std::string(no_access);
    EXPECT_TRUE(lines[0].starts_with(lead)) << lines[0];
    EXPECT_TRUE(lines[1].starts_with(std::string("error Failed to delete credential: ") +
                                     std::string(no_access)))
        << lines[1];
    EXPECT_TRUE(lines[2].starts_with(std::string("error Failed to store credential: ") +
                                     std::string(no_access)))
        << lines[2];
    // Attributes can be searched even in a locked collection, so a key without any matching item
    // is known to be absent: it reads as null and its deletion succeeds.
    EXPECT_EQ(lines[3], "null");
    EXPECT_EQ(lines[4], "ok");
    // No unlocked item and one locked: the refused delete left the entry in place, and the refused
    // store added no second one.
    EXPECT_EQ(item_counts("locked-key"), (std::pair<gsize, gsize>{0, 1}));
}

}  // namespace
}  // namespace tvq::host

int main(int argc, char** argv) {
    // Checked before GoogleTest sees the arguments, so a child runs its commands and never the
    // tests. The switch counts only as the first argument.
    if (argc >= 2 && std::string_view(argv[1]) == tvq::host::commands_switch) {
        return tvq::host::run_commands(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
