// The theme import through the real fetcher against a local HTTPS server:
// a page that links a sheet importing a second is previewed under the
// server's name, kept, and installed again by the next start; a preview left
// with Back puts the kept theme back.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/app.hpp"
#include "testing/command_harness.hpp"
#include "testing/https_server.hpp"
#include "testing/scoped_env.hpp"
#include "ui/theming/palette.hpp"

namespace slx {
namespace {

using namespace std::chrono_literals;

void write_file(const std::string& path, std::string_view text) { std::ofstream(path) << text; }

uint32_t live_page() { return theme::palette_word(ColorKey::bg_page) >> 8; }

class ThemeFetch : public ::testing::Test {
protected:
    ThemeFetch() {
        write_file(site_.path() + "/page.html",
                   "<!doctype html><html><head><title>Tokens</title>\n"
                   "<link rel=\"stylesheet\" href=\"css/colors.css\">\n"
                   "</head><body>The tokens</body></html>\n");
        write_file(site_.path() + "/colors.css",
                   "@import \"page-color.css\";\n@import \"http://127.0.0.1:9/plain.css\";\n"
                   ":root { --foreground: #f1f5f9; --primary: #f59e0b; --radius: 7px; }\n");
        write_file(site_.path() + "/page-color.css", ":root { --background: #0b3d2e; }\n");
        write_file(site_.path() + "/other.html", "<style>:root { --background: #3a0c10; --primary: #22c55e; }</style>");
    }
    ~ThemeFetch() override {
        theme::install(Theme::builtin());
        theme::set_radius_scale(1.0f);
    }

    // The real fetcher, trusting only the test server's certificate.
    void use_real_fetcher(test::CommandHarness& h) const {
        auto agent = std::make_shared<update::HttpAgent>();
        agent->user_agent = "Solvane/test";
        agent->extra_ca_file = server_.ca_file();
        agent->connect_timeout = 5s;
        agent->stall_timeout = 5s;
        h.host.fetches = std::make_unique<HttpFetchRegistry>(std::move(agent));
    }

    // Previews the link and lets frames run until the fetches end.
    static void preview(test::CommandHarness& h, const std::string& link) {
        h.app.dialogs().entry_text = link;
        h.press(cmd::ApplySetting{0});
        for (int i = 0; i < 3000 && !h.app.dialogs().theme_import.pending_fetches.empty(); ++i) {
            h.frame();
            std::this_thread::sleep_for(5ms);
        }
        h.refresh();
    }

    test::TempFolder site_;
    test::FolderServer server_{site_.path()};
    // A proxy set for the machine must not stand between the test and its server.
    test::ScopedEnv no_proxy_{"no_proxy", "127.0.0.1"};
};

TEST_F(ThemeFetch, ALinkedPageIsPreviewedKeptAndDrawnAtTheNextStart) {
    ASSERT_TRUE(server_.running()) << "openssl and python3 are needed";
    const std::string host_and_port = server_.url("").substr(8);
    test::CommandHarness h;
    use_real_fetcher(h);
    h.app.open_settings();
    h.press(cmd::ApplySetting{1});
    ASSERT_EQ(h.app.dialogs().dialog.open, ServicesDialog::ThemeEntry);

    preview(h, server_.url("/page.html"));
    const ThemeImport& t = h.app.dialogs().theme_import;
    ASSERT_TRUE(t.preview) << testing::PrintToString(t.messages);
    ASSERT_FALSE(t.messages.empty());
    EXPECT_EQ(t.messages[0], "Previewing " + host_and_port + ": " + std::to_string(t.preview->colors_found) +
                                 " colors found, the rest worked out from them.");
    EXPECT_EQ(t.preview->colors_found, 3u);
    EXPECT_NE(std::ranges::find(t.messages, "Corners at 50% of the usual roundness."), t.messages.end());
    EXPECT_EQ(live_page(), 0x0b3d2eu);
    EXPECT_EQ(theme::radius_scale(), 0.5f);

    EXPECT_EQ(h.press(cmd::ApplySetting{1}), "Theme: " + host_and_port);
    EXPECT_EQ(h.stored("settings/theme"), h.app.dialogs().saved_theme->to_text());

    // The next start, with the built-in palette in place until it reads the item.
    theme::install(Theme::builtin());
    theme::set_radius_scale(1.0f);
    test::AppHarness next(false, h.folder.path());
    next.frame();
    EXPECT_EQ(live_page(), 0x0b3d2eu);

    // Another page previewed, then Back: the kept theme comes back.
    preview(h, server_.url("/other.html"));
    ASSERT_TRUE(h.app.dialogs().theme_import.preview);
    EXPECT_EQ(live_page(), 0x3a0c10u);
    h.press(cmd::DialogBack{});
    EXPECT_EQ(h.app.dialogs().dialog.open, ServicesDialog::Settings);
    EXPECT_EQ(live_page(), 0x0b3d2eu);
    EXPECT_EQ(theme::radius_scale(), 0.5f);
}

TEST_F(ThemeFetch, AMissingPageEndsTheImport) {
    ASSERT_TRUE(server_.running()) << "openssl and python3 are needed";
    test::CommandHarness h;
    use_real_fetcher(h);
    h.app.open_settings();
    h.press(cmd::ApplySetting{1});
    preview(h, server_.url("/missing.html"));
    const std::vector<std::string>& m = h.app.dialogs().theme_import.messages;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].starts_with("Couldn't read that link (")) << m[0];
    EXPECT_EQ(m[1], "Open it in your browser, copy the style sheet's text and paste it here instead.");
}

}  // namespace
}  // namespace slx
