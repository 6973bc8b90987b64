// The theme import through the App: Preview's message sets for each kind of
// text, and the fetch step over a fetcher whose answers the test controls.

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testing/command_harness.hpp"
#include "testing/fake_fetcher.hpp"
#include "ui/theming/palette.hpp"

namespace slx {
namespace {

using Texts = std::vector<std::string>;

// 0xRRGGBB is split into bytes with alpha 255, so 0x0b1220 becomes {0x0b, 0x12, 0x20, 255} and can
// be compared with a theme colour.
constexpr Rgba opaque(uint32_t rgb) { return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255}; }

// The live page colour as 0xRRGGBB.
uint32_t live_page_rgb() { return theme::palette_word(ColorKey::bg_page) >> 8; }

uint32_t builtin_page() {
    // The built-in page colour is packed the way live_page_rgb reports it, so the two can be
    // compared directly.
    const Rgba c = Theme::builtin().colors.bg_page;
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// A sheet with the three colours an import needs, `background` for the page.
std::string tokens(std::string_view background, std::string_view more = "") {
    // `more` goes in just before the closing brace, so it must begin with its own space. Each test
    // passes it that way.
    return ":root { --background: " + std::string(background) + "; --foreground: #f1f5f9; --primary: #3b82f6;" +
           std::string(more) + " }\n";
}

// The theme dialog open over a fetcher that answers only what the test sets.
struct ThemeImportTest : ::testing::Test {
    ThemeImportTest() {
        // The harness host owns the fake. The raw pointer stays valid for the fixture's life and
        // is used to script answers.
        auto fake = std::make_unique<test::FakeFetcher>();
        fetcher = fake.get();
        h.host.fetches = std::move(fake);
        // The theme dialog is opened and refreshed before each test, so model() has buttons from
        // the start.
        h.app.reset_theme_import();
        h.refresh();
    }
    ~ThemeImportTest() override {
        // The palette and the radius scale are global, so each test puts the built-in ones back
        // for the next test.
        theme::install(Theme::builtin());
        theme::set_radius_scale(1.0f);
    }

    ThemeImport& import() { return h.app.dialogs().theme_import; }
    const Texts& messages() { return import().messages; }
    const DialogModel& model() { return *h.app.now_playing.dialog; }

    void preview(std::string text) {
        h.app.dialogs().entry_text = std::move(text);
        // ApplySetting{0} is the first dialog button, which the tests see labelled "Preview".
        h.press(cmd::ApplySetting{0});
    }
    void answer(const std::string& url, std::string body) { fetcher->answers[url] = Fetched{std::move(body)}; }
    void fail(const std::string& url, std::string error) { fetcher->answers[url] = FetchFailed{std::move(error)}; }
    // The links asked for and not yet answered, in the order asked.
    Texts waiting() const {
        Texts urls;
        // Only fetches still listed in the fake's `started` are counted. A link drops out of
        // waiting() once it is answered and polled.
        for (const auto& [id, url] : fetcher->started) urls.push_back(url);
        return urls;
    }

    test::CommandHarness h;
    test::FakeFetcher* fetcher = nullptr;
};

TEST_F(ThemeImportTest, PreviewOfNothingAsksForText) {
    // Both the empty text and the whitespace-only text trim to nothing, so neither starts a fetch.
    for (const char* text : {"", " \n\t "}) {
        preview(text);
        EXPECT_EQ(messages(), Texts{"Paste a link or some CSS first."});
        EXPECT_TRUE(waiting().empty());
    }
}

TEST_F(ThemeImportTest, PreviewOfALinkFetchesIt) {
    // The spaces around the link are trimmed both in the fetch and in the remembered link.
    preview("  https://ds.example/tokens  ");
    EXPECT_EQ(messages(), Texts{"Fetching\u2026"});
    EXPECT_EQ(waiting(), Texts{"https://ds.example/tokens"});
    EXPECT_EQ(import().link, "https://ds.example/tokens");
    EXPECT_EQ(model().buttons[0], (DialogButton{"Fetching\u2026", true, false}));
    // With no answer scripted, a frame leaves the fetch running, and the first button keeps its
    // "Fetching…" label.
    h.frame();
    EXPECT_EQ(model().buttons[0].label, "Fetching\u2026");
}

TEST_F(ThemeImportTest, PreviewOfCssShowsTheThemeAndItsReport) {
    // Here a radius of 21px gives a scale of 1.5, and elsewhere 7px gives 0.5. The font token adds
    // only the last report line.
    preview(tokens("#0b1220", " --radius: 21px; --font-sans: Inter, sans-serif;"));
    ASSERT_TRUE(import().preview);
    const Theme& shown = *import().preview;
    EXPECT_EQ(shown.name, "Pasted theme");
    EXPECT_EQ(shown.colors.bg_page, opaque(0x0b1220));
    EXPECT_EQ(live_page_rgb(), 0x0b1220u);
    EXPECT_EQ(theme::radius_scale(), 1.5f);
    Texts expected{"Previewing Pasted theme: " + std::to_string(shown.colors_found) +
                       " colors found, the rest worked out from them.",
                   "Corners at 150% of the usual roundness."};
    // The expected notes follow the same rule as apply_tokens: three notes listed, then a count
    // line when there are more.
    expected.insert(expected.end(), shown.adjustments.begin(),
                    shown.adjustments.begin() + std::min<size_t>(3, shown.adjustments.size()));
    if (shown.adjustments.size() > 3)
        expected.push_back(std::to_string(shown.adjustments.size() - 3) + " more adjustments for readability.");
    expected.push_back(
        "Typeface Inter: Solvane keeps its own faces (Space Grotesk and JetBrains Mono); a link cannot bring a font.");
    EXPECT_EQ(messages(), expected);
    EXPECT_EQ(model().buttons[0], (DialogButton{"Preview", false, true}));
    EXPECT_EQ(model().buttons[1], (DialogButton{"Apply", true, true}));
}

TEST_F(ThemeImportTest, ManyReadabilityNotesAreCounted) {
    // Every role the same grey: much has to be moved apart.
    preview(
        ":root { --background: #777; --foreground: #777; --primary: #777; --surface: #777; --muted: #777;"
        " --border: #777; --text-muted: #777; --text-dim: #777; --danger: #777; --success: #777; }");
    ASSERT_TRUE(import().preview);
    const std::vector<std::string>& notes = import().preview->adjustments;
    ASSERT_GT(notes.size(), 3u);
    EXPECT_EQ(messages().at(1), notes[0]);
    EXPECT_EQ(messages().at(3), notes[2]);
    EXPECT_EQ(messages().at(4), std::to_string(notes.size() - 3) + " more adjustments for readability.");
    EXPECT_EQ(messages().size(), 5u);
}

TEST_F(ThemeImportTest, CssThatFailsPutsTheKeptThemeBack) {
    const struct {
        const char* css;
        const char* message;
    } cases[] = {
        {":root { --space-1: 4px; --weight: bold; }", "I found tokens, but no page, text or accent colors I can use."},
        {"body { color: red; }", "That has no design tokens in it (no custom properties like --background)."},
        {"{{{{", "That has no design tokens in it (no custom properties like --background)."},
    };
    for (const auto& c : cases) {
        // Each case first previews a good theme, so the failure must undo a live preview. Nothing
        // is kept, so the built-in page colour must return.
        preview(tokens("#0b1220"));
        preview(c.css);
        EXPECT_EQ(messages(), Texts{c.message}) << c.css;
        EXPECT_FALSE(import().preview);
        EXPECT_EQ(live_page_rgb(), builtin_page());
    }
}

TEST_F(ThemeImportTest, CssThatOnlyImportsExplainsWhy) {
    const struct {
        std::string css;
        Texts messages;
    } cases[] = {
        {"@import \"tokens.css\";",
         {"That CSS only imports 1 style sheet (@import) and has no design tokens of its own, so there is nothing to "
          "read yet.",
          "Paste the link to the design system, or the CSS of the imported files (copy their text from the "
          "browser)."}},
        {"@import url(\"https://cdn.example/a.css\");\n@import ' https://cdn.example/a.css ';\n"
         "@import \"http://cdn.example/plain.css\";\n@import url(https://cdn.example/b.css);",
         {"That CSS only imports 3 style sheets (@import) and has no design tokens of its own, so there is nothing to "
          "read yet.",
          "Press Preview again to fetch the 2 imported files from the web: https://cdn.example/a.css, "
          "https://cdn.example/b.css",
          "Or paste the link to the design system, or the CSS of the imported files."}},
        {"@import \"https://a.example/1.css\"; @import \"https://a.example/2.css\"; @import "
         "\"https://a.example/3.css\"; @import \"https://a.example/4.css\";",
         {"That CSS only imports 4 style sheets (@import) and has no design tokens of its own, so there is nothing to "
          "read yet.",
          "Press Preview again to fetch the 4 imported files from the web: https://a.example/1.css, "
          "https://a.example/2.css, https://a.example/3.css",
          "Or paste the link to the design system, or the CSS of the imported files."}},
        {"@import \"https://a.example/1.css\";",
         {"That CSS only imports 1 style sheet (@import) and has no design tokens of its own, so there is nothing to "
          "read yet.",
          "Press Preview again to fetch the 1 imported file from the web: https://a.example/1.css",
          "Or paste the link to the design system, or the CSS of the imported files."}},
    };
    for (const auto& c : cases) {
        // A first Preview of CSS that only imports explains and never fetches, whether its links
        // are relative, http, repeated or more than three.
        preview(c.css);
        EXPECT_EQ(messages(), c.messages) << c.css;
        EXPECT_TRUE(waiting().empty());
    }
}

TEST_F(ThemeImportTest, ASecondPreviewFetchesTheImports) {
    const std::string css = "@import url(\"https://cdn.example/a.css\");\n@import \"https://cdn.example/b.css\";";
    preview(css);
    // The surrounding spaces and newline are trimmed, so this second Preview matches the
    // remembered text and starts both imports.
    preview("  " + css + "\n");
    EXPECT_EQ(messages(), Texts{"Fetching the imported files\u2026"});
    EXPECT_EQ(waiting(), (Texts{"https://cdn.example/a.css", "https://cdn.example/b.css"}));
    EXPECT_FALSE(import().pending_imports);
    answer("https://cdn.example/a.css", tokens("#101828"));
    answer("https://cdn.example/b.css", ":root { --radius: 7px; }");
    // Both answers are read in one frame. a.css gives the colours, b.css's 7px radius gives the
    // 50% line, and the theme is named after the first import's host.
    h.frame();
    ASSERT_TRUE(import().preview);
    EXPECT_EQ(import().preview->name, "cdn.example");
    EXPECT_EQ(messages().at(1), "Corners at 50% of the usual roundness.");

    // Another text forgets the remembered imports.
    preview(css);
    preview("a {}");
    // "a {}" in between made the remembered imports go, so this Preview explains again in three
    // messages instead of fetching.
    preview(css);
    EXPECT_EQ(messages().size(), 3u);
}

TEST_F(ThemeImportTest, TenThousandImportsFetchNineBesideTheText) {
    std::string css;
    for (int i = 0; i < 10000; ++i) css += "@import \"https://cdn.example/" + std::to_string(i) + ".css\";\n";
    preview(css);
    // The 41 characters cover the message up to the space after "sheets".
    EXPECT_EQ(messages().at(0).substr(0, 41), "That CSS only imports 10000 style sheets ");
    preview(css);
    // The second Preview caps the fetches at 9, leaving room for the pasted text as the tenth
    // sheet.
    EXPECT_EQ(waiting().size(), 9u);
    EXPECT_EQ(import().fetched_sheets.size(), 1u);
}

TEST_F(ThemeImportTest, FetchesStillWaitingAfterAFrameKeepTheirLinks) {
    // A real fetch takes frames; links named by a late answer resolve
    // against the link that was asked for.
    const std::string page_url = "https://ds.example/docs/index.html";
    preview(page_url);
    // Two frames without an answer must keep the single fetch with its link, not drop it.
    h.frame();
    h.frame();
    ASSERT_EQ(import().pending_fetches.size(), 1u);
    EXPECT_EQ(import().pending_fetches[0].link, page_url);
    answer(page_url, "<link rel=\"stylesheet\" href=\"a.css\">");
    h.frame();
    // The relative "a.css" resolves against the page's folder, not the site root.
    EXPECT_EQ(waiting(), Texts{"https://ds.example/docs/a.css"});
    h.frame();
    answer("https://ds.example/docs/a.css", tokens("#0f1729"));
    h.frame();
    ASSERT_TRUE(import().preview);
    EXPECT_EQ(live_page_rgb(), 0x0f1729u);
}

TEST_F(ThemeImportTest, APageItsSheetsAndTheirImportsInDepthOrder) {
    const std::string page_url = "https://ds.example/docs/index.html";
    preview(page_url);
    answer(page_url,
           "<!doctype html><html><head>\n"
           "<link rel=\"stylesheet\" href=\"css/a.css\">\n"
           "<style>@import \"css/base.css\"; :root { --foreground: #f8fafc; }</style>\n"
           "<link rel='stylesheet' href='/c.css?v=3'>\n"
           "</head><body>…</body></html>");
    h.frame();
    // The style block's @import is asked first, before the two <link> sheets in page order.
    // "/c.css?v=3" resolves against the site root and keeps its query.
    EXPECT_EQ(waiting(), (Texts{"https://ds.example/docs/css/base.css", "https://ds.example/docs/css/a.css",
                                "https://ds.example/c.css?v=3"}));
    // a.css and its import arrive before c.css does.
    answer("https://ds.example/docs/css/base.css", tokens("#111111"));
    answer("https://ds.example/docs/css/a.css", "@import \"x.css\"; :root { --primary: #22c55e; }");
    h.frame();
    answer("https://ds.example/docs/css/x.css", ":root { --background: #0f1729; }");
    h.frame();
    EXPECT_EQ(waiting(), Texts{"https://ds.example/c.css?v=3"});
    answer("https://ds.example/c.css?v=3", "@import \"https://cdn.example/y.css\"; :root { --background: #222222; }");
    h.frame();
    // y.css is named by c.css at depth 1, so it is fetched at depth 2. Until it is answered, the
    // import waits and no preview exists.
    EXPECT_FALSE(import().preview);
    EXPECT_EQ(model().buttons[0].label, "Fetching\u2026");
    answer("https://cdn.example/y.css", ":root { --radius: 14px; }");
    h.frame();

    ASSERT_TRUE(import().preview);
    // The style block, base.css, a.css, c.css, then x.css and y.css: the
    // deepest sheet's page colour wins over c.css's, which came later.
    EXPECT_EQ(import().preview->colors.bg_page, opaque(0x0f1729));
    EXPECT_EQ(import().preview->colors.magenta_500, opaque(0x22c55e));
    EXPECT_EQ(import().preview->name, "ds.example");
    // The three colours come from the block's foreground, a.css's primary and the page colour.
    EXPECT_EQ(messages().at(0).substr(0, 24), "Previewing ds.example: 3");
    EXPECT_TRUE(import().fetched_sheets.empty());
    EXPECT_TRUE(import().pending_fetches.empty());
    EXPECT_EQ(model().buttons[1], (DialogButton{"Apply", true, true}));
}

TEST_F(ThemeImportTest, TwelveLinkedSheetsAreCutAtTen) {
    const std::string page_url = "https://ds.example/";
    std::string page;
    for (int i = 0; i < 12; ++i) page += "<link rel=stylesheet href=s" + std::to_string(i) + ".css>";
    preview(page_url);
    answer(page_url, page);
    // The page holds no sheet of its own, so all ten places go to links s0 to s9, and s10 and s11
    // set the flag.
    h.frame();
    const Texts asked = waiting();
    ASSERT_EQ(asked.size(), 10u);
    EXPECT_EQ(asked.back(), "https://ds.example/s9.css");
    EXPECT_TRUE(import().too_many_sheets);
    for (const std::string& url : asked) answer(url, tokens("#101010"));
    h.frame();
    ASSERT_TRUE(import().preview);
    // The cut note comes last in the report, after every other line.
    EXPECT_EQ(messages().back(), "The page names more style sheets than were read; the first ones were used.");
}

TEST_F(ThemeImportTest, AFailedLinkEndsTheImport) {
    preview(tokens("#0b1220"));
    preview("https://ds.example/");
    // The depth-0 link fails, which ends the import with exactly the two failure lines.
    fail("https://ds.example/", "the server answered 404");
    h.frame();
    EXPECT_EQ(messages(), (Texts{"Couldn't read that link (the server answered 404).",
                                 "Open it in your browser, copy the style sheet's text and paste it here instead."}));
    EXPECT_FALSE(import().preview);
    EXPECT_TRUE(import().pending_fetches.empty());
    // No fetch remains, so the first button is back to "Preview".
    EXPECT_EQ(model().buttons[0], (DialogButton{"Preview", true, true}));
    // The earlier preview went with the new Preview.
    EXPECT_EQ(live_page_rgb(), builtin_page());
}

TEST_F(ThemeImportTest, AFailedDeeperSheetIsSkipped) {
    preview("https://ds.example/t.css");
    answer("https://ds.example/t.css", "@import \"a.css\";\n" + tokens("#0b1220"));
    // t.css is at depth 0, a.css at 1, and gone.css and plain.css at 2. The two failures at depth
    // 2 are skipped, and the preview is made from the sheets read.
    h.frame();
    answer("https://ds.example/a.css", "@import \"gone.css\"; @import \"http://ds.example/plain.css\";");
    h.frame();
    fail("https://ds.example/gone.css", "the server answered 404");
    h.frame();
    fail("http://ds.example/plain.css", "only https links are fetched");
    h.frame();
    // The report replaces the messages once the preview is made.
    ASSERT_TRUE(import().preview);
    EXPECT_EQ(messages().at(0).substr(0, 24), "Previewing ds.example: 3");
}

TEST_F(ThemeImportTest, ASheetThatImportsItselfStopsTwoLevelsDown) {
    const std::string url = "https://ds.example/loop.css";
    // The answer is set before Preview, so each fetch of the same link ends on the next frame. The
    // two identical imports start one fetch per level.
    answer(url, "@import \"loop.css\"; @import \"loop.css\";\n" + tokens("#0b1220"));
    preview(url);
    for (uint64_t depth = 1; depth <= 2; ++depth) {
        h.frame();
        ASSERT_EQ(import().pending_fetches.size(), 1u);
        EXPECT_EQ(import().pending_fetches[0].depth, depth);
    }
    h.frame();
    ASSERT_TRUE(import().preview);
    EXPECT_TRUE(import().pending_fetches.empty());
    // The depth-2 fetch names loop.css again but starts nothing, so no fetch is left unanswered.
    EXPECT_TRUE(fetcher->started.empty());
}

TEST_F(ThemeImportTest, APageWithoutSheetsLeavesTheFetchingMessage) {
    preview("https://ds.example/");
    answer("https://ds.example/", "<html><body>Nothing here</body></html>");
    // The page has neither style blocks nor links, so no sheet is read. The import never finishes,
    // the message stays, and the button returns to "Preview".
    h.frame();
    EXPECT_EQ(messages(), Texts{"Fetching\u2026"});
    EXPECT_FALSE(import().preview);
    EXPECT_EQ(model().buttons[0], (DialogButton{"Preview", true, true}));
}

TEST_F(ThemeImportTest, LeavingWhileFetchingDropsTheFetches) {
    preview("https://ds.example/");
    // Back clears the running fetches, so the answer given after it reaches nothing and no preview
    // appears.
    h.press(cmd::DialogBack{});
    EXPECT_EQ(h.app.dialogs().dialog.open, ServicesDialog::Settings);
    EXPECT_TRUE(import().pending_fetches.empty());
    answer("https://ds.example/", tokens("#0b1220"));
    h.frame();
    EXPECT_FALSE(import().preview);
}

TEST_F(ThemeImportTest, FromTheSettingsListByKeysAndPaste) {
    // The dialog is closed first, so the path starts from the plain window and goes through the
    // settings list by keys alone.
    h.press(cmd::CloseDialog{});
    const auto press = [&](Key key, Modifiers modifiers = {}) {
        h.host.events.push_back(input::KeyPressed{false, modifiers, std::move(key)});
        h.frame();
    };
    // Ctrl+, opens the settings list, whose second button leads to the theme dialog.
    press(Key::character(U','), Modifiers{.ctrl = true});
    ASSERT_EQ(h.app.dialogs().dialog.open, ServicesDialog::Settings);
    EXPECT_EQ(model().buttons.at(1).label, "Theme\u2026");
    // From Close, the primary button, up past the two visualizer buttons.
    for (int i = 0; i < 3; ++i) press(Key(Key::Kind::ArrowUp));
    press(Key(Key::Kind::Enter));
    ASSERT_EQ(h.app.dialogs().dialog.open, ServicesDialog::ThemeEntry);

    h.host.events.push_back(input::Paste{tokens("#0b1220")});
    // The paste lands in the theme dialog's text field, and Enter then acts as Preview on it.
    h.frame();
    press(Key(Key::Kind::Enter));
    ASSERT_TRUE(import().preview);
    EXPECT_EQ(live_page_rgb(), 0x0b1220u);
    // One Tab from Preview reaches Apply, which stores the theme under settings/theme and keeps
    // it.
    press(Key::named("Tab"));
    press(Key(Key::Kind::Enter));
    EXPECT_EQ(h.stored("settings/theme"), h.app.dialogs().saved_theme->to_text());
    EXPECT_EQ(messages(), Texts{"Pasted theme is now your theme."});

    // Another preview, then Escape goes back to the list and to the kept theme.
    h.host.events.push_back(input::Paste{tokens("#300a0a")});
    h.frame();
    // The three Tabs here bring focus back from where Apply left it to Preview.
    press(Key::named("Tab"));
    press(Key::named("Tab"));
    press(Key::named("Tab"));
    press(Key(Key::Kind::Enter));
    EXPECT_EQ(live_page_rgb(), 0x300a0au);
    // Escape leaves the dialog like Back, and the kept theme's page colour replaces the preview's.
    press(Key(Key::Kind::Escape));
    EXPECT_EQ(h.app.dialogs().dialog.open, ServicesDialog::Settings);
    EXPECT_EQ(live_page_rgb(), 0x0b1220u);
}

}  // namespace
}  // namespace slx
