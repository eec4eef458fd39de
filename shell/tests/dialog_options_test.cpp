// The dialog plug-in's arguments and answers, without a display.

#include "plugins/dialog_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvq::shell::dialog {
namespace {

using nlohmann::json;

// Feeds fixed inputs to the functions that turn the interface's JSON into dialog settings and the
// chosen paths back into JSON. File arguments go through parse_file_request, whose filters come
// out as letter-case-proof glob patterns, and message arguments through parse_message_request.
// Both return either a request or an error, so the tests check which one they hold before reading
// it. Error texts are compared whole, which makes their exact wording part of what is checked. The
// tests share no state and can run in any order.
TEST(DialogExtensionPattern, MatchesTheExtensionInAnyLetterCase) {
    struct Case {
        const char* extension;
        const char* pattern;
    };
    // A leading "." or "*." is dropped, then each letter becomes a bracket pair while digits and
    // inner dots stay, so "mp3" gives "*.[mM][pP]3". Glob signs inside an extension are escaped to
    // match themselves: the "*" in "a*b?[c]" becomes "\*". Both "*" and the empty text give the
    // pattern for every file.
    const Case cases[] = {
        {"pdf", "*.[pP][dD][fF]"},
        {"PDF", "*.[pP][dD][fF]"},
        {".json", "*.[jJ][sS][oO][nN]"},
        {"*.csv", "*.[cC][sS][vV]"},
        {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
        {"mp3", "*.[mM][pP]3"},
        {"*", "*"},
        {"", "*"},
        {"a*b?[c]", "*.[aA]\\*[bB]\\?\\[[cC]\\]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(extension_pattern(c.extension), c.pattern);
    }
}

TEST(DialogDefaultPath, SplitsIntoFolderAndName) {
    struct Case {
        const char* path;
        bool is_directory;
        const char* folder;
        const char* name;
    };
    // The last slash parts folder from name, but the root keeps its slash: "/notes.md" gives "/"
    // and "notes.md". "/home/u/Documents" alone could be a file called Documents, so is_directory
    // decides that it is all folder. Without a slash the folder stays empty.
    const Case cases[] = {
        {"", false, "", ""},
        {"report-2026-01-31.pdf", false, "", "report-2026-01-31.pdf"},
        {"/home/u/Documents/notes.md", false, "/home/u/Documents", "notes.md"},
        {"/notes.md", false, "/", "notes.md"},
        {"/home/u/Documents/", false, "/home/u/Documents", ""},
        {"/home/u/Documents", true, "/home/u/Documents", ""},
        {"/", false, "/", ""},
        {"exports/lab.json", false, "exports", "lab.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        StartPoint start = split_default_path(c.path, c.is_directory);
        EXPECT_EQ(start.folder, c.folder);
        EXPECT_EQ(start.name, c.name);
    }
}

TEST(DialogFileRequest, ReadsTheOptionsTheInterfaceSends) {
    // In nlohmann::json a braced list whose elements are all pairs starting with a string becomes
    // an object, and other lists become arrays. The extra braces around the filter therefore make
    // a list holding one object.
    auto open = parse_file_request(
        "open", {{"options",
                  {{"multiple", true},
                   {"filters",
                    {{{"name", "Documents"},
                      {"extensions", {"txt", "md", "json", "csv", "log", "pdf"}}}}}}}});
    ASSERT_TRUE(open) << open.error().message;
    EXPECT_TRUE(open->multiple);
    EXPECT_FALSE(open->directory);
    ASSERT_EQ(open->filters.size(), 1u);
    EXPECT_EQ(open->filters[0].name, "Documents");
    EXPECT_EQ(open->filters[0].patterns,
              (std::vector<std::string>{"*.[tT][xX][tT]", "*.[mM][dD]", "*.[jJ][sS][oO][nN]",
                                        "*.[cC][sS][vV]", "*.[lL][oO][gG]", "*.[pP][dD][fF]"}));

    // Save does not read "multiple", so text in that place is no error here, whereas open rejects
    // a value that is not a boolean.
    auto save = parse_file_request(
        "save", {{"options",
                  {{"defaultPath", "compliance-esrs-e1-2026-01-31.xbrl"},
                   {"title", "Export"},
                   {"multiple", "ignored by save"},
                   {"filters", {{{"name", "XBRL"}, {"extensions", {"xbrl", "xml", "XML"}}}}}}}});
    ASSERT_TRUE(save) << save.error().message;
    EXPECT_EQ(save->default_path, "compliance-esrs-e1-2026-01-31.xbrl");
    EXPECT_EQ(save->title, "Export");
    EXPECT_FALSE(save->multiple);
    ASSERT_EQ(save->filters.size(), 1u);
    // Three extensions give two patterns: "xml" and "XML" both become "*.[xX][mM][lL]", which is
    // kept once, in the place of the first.
    EXPECT_EQ(save->filters[0].patterns,
              (std::vector<std::string>{"*.[xX][bB][rR][lL]", "*.[xX][mM][lL]"}));

    // Missing options, null options and an empty array instead of an argument object all mean the
    // defaults.
    for (const json& args : {json::object(), json{{"options", nullptr}}, json::array()}) {
        SCOPED_TRACE(args.dump());
        auto plain = parse_file_request("open", args);
        ASSERT_TRUE(plain) << plain.error().message;
        EXPECT_FALSE(plain->multiple);
        EXPECT_TRUE(plain->filters.empty());
        EXPECT_TRUE(plain->default_path.empty());
    }

    // A filter without extensions is dropped as a whole, not kept with an empty pattern list.
    auto empty_filter = parse_file_request(
        "open", {{"options", {{"filters", {{{"name", "None"}, {"extensions", json::array()}}}}}}});
    ASSERT_TRUE(empty_filter);
    EXPECT_TRUE(empty_filter->filters.empty());
}

TEST(DialogFileRequest, RejectsMistypedOptions) {
    struct Case {
        const char* command;
        json args;
        const char* text;
    };
    // The text names the type found and, for plain values, the value itself: strings in double
    // quotes, numbers in backticks. The path after "at" starts below `options` and counts list
    // entries from 0, as in `filters[0].extensions[0]`; when `options` itself is wrong there is no
    // path. In the row expecting "map", the single pair in braces turns into an object, so the
    // rows that need a list spell out json::array.
    const Case cases[] = {
        {"open",
         {{"options", "x"}},
         "invalid args `options` for command `open`: invalid type: string \"x\", expected a map"},
        {"open",
         {{"options", {{"multiple", 1}}}},
         "invalid args `options` for command `open`: invalid type: integer `1`, expected a "
         "boolean at `multiple`"},
        {"save",
         {{"options", {{"defaultPath", 3.5}}}},
         "invalid args `options` for command `save`: invalid type: floating point `3.5`, expected "
         "a string at `defaultPath`"},
        {"save",
         {{"options", {{"filters", {{"name", "JSON"}}}}}},
         "invalid args `options` for command `save`: invalid type: map, expected a sequence at "
         "`filters`"},
        {"save",
         {{"options", {{"filters", json::array({"JSON"})}}}},
         "invalid args `options` for command `save`: invalid type: string \"JSON\", expected a "
         "map at `filters[0]`"},
        {"save",
         {{"options", {{"filters", json::array({{{"extensions", {"json"}}}})}}}},
         "invalid args `options` for command `save`: missing field `name` at `filters[0]`"},
        {"save",
         {{"options", {{"filters", json::array({{{"name", "JSON"}}})}}}},
         "invalid args `options` for command `save`: missing field `extensions` at `filters[0]`"},
        {"open",
         {{"options", {{"filters", json::array({{{"name", "J"}, {"extensions", {1}}}})}}}},
         "invalid args `options` for command `open`: invalid type: integer `1`, expected a string "
         "at `filters[0].extensions[0]`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        auto request = parse_file_request(c.command, c.args);
        // An accepted request has no error to read, so the test stops at such a row, while a wrong
        // text lets the remaining rows run.
        ASSERT_FALSE(request);
        EXPECT_EQ(request.error().message, c.text);
    }
}

TEST(DialogMessageRequest, ReadsMessageTitleKindAndLabels) {
    auto full = parse_message_request("confirm", {{"message", "Delete all local data?"},
                                                  {"title", "Profile"},
                                                  {"kind", "warning"},
                                                  {"okLabel", "Delete"},
                                                  {"cancelLabel", "Keep"}});
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(full->message, "Delete all local data?");
    EXPECT_EQ(full->title, "Profile");
    EXPECT_EQ(full->kind, MessageKind::warning);
    EXPECT_EQ(full->ok_label, "Delete");
    EXPECT_EQ(full->cancel_label, "Keep");

    // A null kind counts as absent and leaves the field unset, unlike a null message, which is
    // rejected further down.
    auto plain = parse_message_request("message", {{"message", "Saved."}, {"kind", nullptr}});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->kind.has_value());
    EXPECT_TRUE(plain->title.empty());
    EXPECT_EQ(parse_message_request("ask", {{"message", "?"}, {"kind", "error"}})->kind,
              MessageKind::error);
    // An unknown word is not an error but falls back to info. An unset kind thus means that none
    // was given, not that it was unknown.
    EXPECT_EQ(parse_message_request("ask", {{"message", "?"}, {"kind", "shout"}})->kind,
              MessageKind::info);

    struct Case {
        const char* command;
        json args;
        const char* text;
    };
    // A missing message and a null one are told apart by their texts. Errors use the JSON spelling
    // of the key, `okLabel`, not the field name ok_label.
    const Case cases[] = {
        {"ask", json::object(),
         "invalid args `message` for command `ask`: command ask missing required key message"},
        {"confirm",
         {{"message", nullptr}},
         "invalid args `message` for command `confirm`: invalid type: null, expected a string"},
        {"message",
         {{"message", "x"}, {"title", false}},
         "invalid args `title` for command `message`: invalid type: boolean `false`, expected a "
         "string"},
        {"confirm",
         {{"message", "x"}, {"okLabel", json::object()}},
         "invalid args `okLabel` for command `confirm`: invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        auto request = parse_message_request(c.command, c.args);
        ASSERT_FALSE(request);
        EXPECT_EQ(request.error().message, c.text);
    }
}

TEST(DialogOpenAnswer, IsNullAPathOrAList) {
    // No paths gives null whatever the flag says, so a caller that asked for several files must
    // expect null instead of an empty list.
    EXPECT_EQ(open_answer({}, false), json(nullptr));
    EXPECT_EQ(open_answer({}, true), json(nullptr));
    EXPECT_EQ(open_answer({"/a.txt"}, false), json("/a.txt"));
    // The flag, not the number of paths, decides the shape: one path is still wrapped in a list
    // when several were allowed.
    EXPECT_EQ(open_answer({"/a.txt"}, true), json::array({"/a.txt"}));
    EXPECT_EQ(open_answer({"/a.txt", "/b.pdf"}, true), json::array({"/a.txt", "/b.pdf"}));
}

}  // namespace
}  // namespace tvq::shell::dialog
