// The desktop notification call as the service receives it, and who may ask for notifications.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "notifications.hpp"

namespace tvq::shell {
namespace {

// Checks two things: which page addresses may show notifications, and what a NotifyContent looks
// like once packed into D-Bus parameters. For the second, notify_parameters builds a GVariant,
// parse() unpacks it into a Parsed, and the tests compare plain fields. An image travels in the
// hints and is left out when its sizes and its data do not fit together, while the rest of the
// notification is still sent. The two table-driven parts take their test names from the `name` of
// each row.
struct PermissionCase {
    const char* name;
    bool enabled;
    const char* uri;
    bool allowed;
};

// GoogleTest finds this through the type's namespace and uses it in messages; without it, it would
// print the raw bytes of the struct.
void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

class NotificationPermission : public testing::TestWithParam<PermissionCase> {};

TEST_P(NotificationPermission, OnlyOurOwnPagesWhenEnabled) {
    const PermissionCase& c = GetParam();
    EXPECT_EQ(may_notify(c.enabled, "tvq://localhost", c.uri), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, NotificationPermission,
    testing::Values(PermissionCase{"own_page", true, "tvq://localhost/chat", true},
                    PermissionCase{"own_origin_bare", true, "tvq://localhost", true},
                    PermissionCase{"own_page_query", true, "tvq://localhost?x=1", true},
                    PermissionCase{"disabled", false, "tvq://localhost/chat", false},
                    PermissionCase{"look_alike_host", true, "tvq://localhost.evil/chat", false},
                    PermissionCase{"user_info_trick", true, "tvq://localhost@evil/chat", false},
                    PermissionCase{"web_site", true, "https://evil.example/", false},
                    PermissionCase{"blank", true, "about:blank", false},
                    PermissionCase{"no_page", true, nullptr, false}),
    [](const testing::TestParamInfo<PermissionCase>& info) { return std::string(info.param.name); });

// Holds copies, so it stays valid after the GVariant it was read from is gone.
struct Parsed {
    std::string app_name;
    // Starts at a value that no test expects, so that finding 0 proves it was read from the
    // message.
    guint32 replaces = 99;
    std::string app_icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::string desktop_entry;
    bool has_image = false;
    gint32 width = 0, height = 0, rowstride = 0, bits = 0, channels = 0;
    gboolean alpha = FALSE;
    gsize image_bytes = 0;
    gint32 expire = 0;
};

Parsed parse(const NotifyContent& content) {
    // A newly built GVariant usually carries a floating reference; sinking it gives params a full
    // one, which must last while the borrowed strings below are in use.
    GVariantPtr params(g_variant_ref_sink(notify_parameters(content)));
    EXPECT_STREQ(g_variant_get_type_string(params.get()), "(susssasa{sv}i)");
    Parsed p;
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    // "&s" lends pointers into params, so nothing is freed for them. "as" creates an iterator and
    // "@a{sv}" a new reference, and both have to be released by hand below.
    g_variant_get(params.get(), "(&su&s&s&sas@a{sv}i)", &app, &p.replaces, &icon, &summary, &body,
                  &actions, &hints, &p.expire);
    p.app_name = app;
    p.app_icon = icon;
    p.summary = summary;
    p.body = body;
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) p.actions.emplace_back(action);
    g_variant_iter_free(actions);
    GVariantDict dict;
    g_variant_dict_init(&dict, hints);
    const gchar* entry = nullptr;
    // The lookup fails when the key is missing or has another type, and the field then stays
    // empty.
    if (g_variant_dict_lookup(&dict, "desktop-entry", "&s", &entry)) p.desktop_entry = entry;
    GVariantPtr image(g_variant_dict_lookup_value(&dict, "image-data", G_VARIANT_TYPE("(iiibiiay)")));
    if (image) {
        p.has_image = true;
        // The pixel bytes are the seventh member, index 6. They are fetched by themselves, so the
        // call below skips them with nullptr. Each element is one byte, so the size in bytes is
        // also their count.
        GVariantPtr data(g_variant_get_child_value(image.get(), 6));
        g_variant_get(image.get(), "(iiibii@ay)", &p.width, &p.height, &p.rowstride, &p.alpha, &p.bits,
                      &p.channels, nullptr);
        p.image_bytes = g_variant_get_size(data.get());
    }
    g_variant_dict_clear(&dict);
    g_variant_unref(hints);
    return p;
}

TEST(NotifyParameters, CarriesTheTextsTheClickActionAndTheImage) {
    // Three pixels of 4 bytes make rows of 12, and two rows make 24 bytes.
    NotificationImage icon{.width = 3, .height = 2, .rowstride = 12, .rgba = std::vector<unsigned char>(24, 0x7f)};
    const Parsed p = parse({.app_name = "App", .summary = "Balance low", .body = "Top up \"now\" & <b>soon</b>",
                            .desktop_entry = "app.id", .image = &icon});
    EXPECT_EQ(p.app_name, "App");
    EXPECT_EQ(p.replaces, 0u);
    EXPECT_EQ(p.app_icon, "");
    EXPECT_EQ(p.summary, "Balance low");
    EXPECT_EQ(p.body, "Top up \"now\" & <b>soon</b>");
    // Actions come in pairs of key and label; "default" is the key for a click on the notification
    // itself, labelled with the app name.
    EXPECT_EQ(p.actions, (std::vector<std::string>{"default", "App"}));
    EXPECT_EQ(p.desktop_entry, "app.id");
    EXPECT_EQ(p.expire, -1);
    ASSERT_TRUE(p.has_image);
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.rowstride, 12);
    EXPECT_TRUE(p.alpha);
    EXPECT_EQ(p.bits, 8);
    EXPECT_EQ(p.channels, 4);
    EXPECT_EQ(p.image_bytes, 24u);
}

TEST(NotifyParameters, APaddedLastRowIsNotRequired) {
    // GdkPixbuf leaves the padding of the last row out of its buffer.
    NotificationImage icon{.width = 3, .height = 2, .rowstride = 16, .rgba = std::vector<unsigned char>(28)};
    const Parsed p = parse({.app_name = "App", .image = &icon});
    ASSERT_TRUE(p.has_image);
    EXPECT_EQ(p.image_bytes, 28u);
}

struct ImageCase {
    const char* name;
    NotificationImage image;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class IncompleteImage : public testing::TestWithParam<ImageCase> {};

TEST_P(IncompleteImage, IsLeftOut) {
    const Parsed p = parse({.app_name = "App", .summary = "t", .image = &GetParam().image});
    EXPECT_FALSE(p.has_image);
    EXPECT_EQ(p.summary, "t");
}

// short_data needs 8 + 8 = 16 bytes and has 15. narrow_rows has enough bytes, but 2 pixels take 8
// and a row offers 6. negative_size would pass a plain length check, as 4 + (-1) * 4 = 0 is below
// 8, so the sign has to be checked as well.
INSTANTIATE_TEST_SUITE_P(
    Images, IncompleteImage,
    testing::Values(ImageCase{"short_data", {.width = 2, .height = 2, .rowstride = 8, .rgba = std::vector<unsigned char>(15)}},
                    ImageCase{"narrow_rows", {.width = 2, .height = 1, .rowstride = 6, .rgba = std::vector<unsigned char>(8)}},
                    ImageCase{"empty", {}},
                    ImageCase{"negative_size", {.width = -1, .height = 2, .rowstride = 4, .rgba = std::vector<unsigned char>(8)}}),
    [](const testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

TEST(NotifyParameters, WithoutImageOrDesktopEntryHasNoHints) {
    const Parsed p = parse({.app_name = "App", .summary = "s", .body = "b"});
    EXPECT_FALSE(p.has_image);
    EXPECT_EQ(p.desktop_entry, "");
}

}  // namespace
}  // namespace tvq::shell
