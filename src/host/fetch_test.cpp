/*
 * Tests the capped HTTPS download and the fetch registry against a local HTTPS server, started
 * once per suite from a Python script, whose CA file the test agent trusts. The capped cases cover
 * a body of exactly the cap, refusals with their user texts, an announced over-large length
 * refused early, redirects and the https-only rule. The registry cases check the ids, that each
 * answer comes once and that non-https requests fail. A last test checks the scripted fake
 * fetcher.
 */
#include "host/fetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testing/fake_fetcher.hpp"
#include "testing/https_server.hpp"
#include "testing/scoped_env.hpp"

namespace slx {
namespace {

using namespace std::chrono_literals;

// The fixed answers of testdata/host/https_server.py over a local HTTPS server.
class HttpsServer : public test::HttpsServer {
public:
    HttpsServer() : test::HttpsServer(std::string(SLX_TESTDATA_DIR) + "/host/https_server.py") {}

    // An agent that trusts the server, with short time limits.
    std::shared_ptr<const update::HttpAgent> agent() const {
        auto agent = std::make_shared<update::HttpAgent>();
        agent->user_agent = "Solvane/test";
        agent->extra_ca_file = ca_file();
        // Short limits make the /stall case fail within seconds.
        agent->connect_timeout = 5s;
        agent->stall_timeout = 2s;
        return agent;
    }
};

class FetchTest : public ::testing::Test {
protected:
    // One server serves the whole suite; SetUp fails each test when it did not start.
    static void SetUpTestSuite() { server_ = new HttpsServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->running()) << "openssl and python3 are needed"; }

    static std::expected<std::vector<uint8_t>, UpdateError> capped(std::string_view path) {
        return update::fetch_capped(update::HttpFetcher(server_->agent()), server_->url(path), fetch_cap_bytes);
    }

    // Polls until the fetch answers.
    static FetchStatus wait(Fetcher& fetcher, uint32_t id) {
        // Up to 2000 polls, 10 ms apart, so about 20 s, before giving back Pending.
        for (int i = 0; i < 2000; ++i) {
            FetchStatus status = fetcher.poll(id);
            if (!std::holds_alternative<FetchPending>(status)) return status;
            std::this_thread::sleep_for(10ms);
        }
        return FetchPending{};
    }

    static HttpsServer* server_;
    // A proxy set for the machine must not stand between the test and its server.
    test::ScopedEnv no_proxy_{"no_proxy", "127.0.0.1"};
};

HttpsServer* FetchTest::server_ = nullptr;

TEST_F(FetchTest, BodyOfExactlyTheCapArrivesWhole) {
    const auto body = capped("/exact");
    ASSERT_TRUE(body) << body.error().fmt();
    EXPECT_EQ(body->size(), fetch_cap_bytes);
}

TEST_F(FetchTest, FailuresGiveTheirTexts) {
    const std::string too_large = "the download is larger than expected, so it was stopped; try again later";
    const struct {
        std::string_view path;
        UpdateError::Kind kind;
        std::string text;  // empty: only the kind is checked
    } cases[] = {
        {"/over", UpdateError::Kind::TooLarge, too_large},
        {"/over-unannounced", UpdateError::Kind::TooLarge, too_large},
        {"/missing", UpdateError::Kind::HttpStatus, "the update server answered 404; try again in a little while"},
        {"/to-http", UpdateError::Kind::Io, ""},
        {"/short", UpdateError::Kind::Io, ""},
        {"/stall", UpdateError::Kind::Io, ""},
    };
    for (const auto& c : cases) {
        const auto body = capped(c.path);
        ASSERT_FALSE(body) << c.path;
        EXPECT_EQ(body.error().kind, c.kind) << c.path << ": " << body.error().fmt();
        if (!c.text.empty()) {
            EXPECT_EQ(body.error().fmt(), c.text) << c.path;
        } else {
            // Io failures are checked only for their leading "cannot reach" and the url.
            EXPECT_TRUE(body.error().fmt().starts_with("cannot reach " + server_->url(c.path))) << body.error().fmt();
        }
    }
}

TEST_F(FetchTest, AnnouncedLengthOverTheCapFailsBeforeTheBody) {
    // The server sends the head and then waits 20 s; the refusal must not wait for it.
    const auto begun = std::chrono::steady_clock::now();
    const auto body = capped("/announced-over");
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().kind, UpdateError::Kind::TooLarge);
    // The 15 s bound is under the server's 20 s wait, so passing shows the refusal came from the
    // head alone.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 15s);
}

TEST_F(FetchTest, RedirectsWithinHttpsAreFollowed) {
    const auto body = capped("/to-text");
    ASSERT_TRUE(body) << body.error().fmt();
    // The redirect ends at a UTF-8 body, which is compared byte for byte.
    EXPECT_EQ(std::string(body->begin(), body->end()), "Grüße");
}

TEST_F(FetchTest, OnlyHttpsIsRequested) {
    for (const std::string url : {"http://127.0.0.1/x", "HTTPS://127.0.0.1/x", "ftp://host/x"}) {
        const auto body = update::fetch_capped(update::HttpFetcher(server_->agent()), url, fetch_cap_bytes);
        ASSERT_FALSE(body);
        EXPECT_EQ(body.error().fmt(), "refusing to fetch " + url + ": only https:// is allowed");
    }
}

TEST_F(FetchTest, RegistryAnswersEachFetchOnce) {
    HttpFetchRegistry fetcher(server_->agent());
    const uint32_t text = fetcher.start(server_->url("/bad-utf8"));
    const uint32_t missing = fetcher.start(server_->url("/missing"));
    EXPECT_EQ(missing, text + 1);
    EXPECT_EQ(wait(fetcher, missing),
              FetchStatus(FetchFailed{"the update server answered 404; try again in a little while"}));
    // The answers are polled in reverse order of start; the body decodes to "a", U+FFFD, "b".
    EXPECT_EQ(wait(fetcher, text), FetchStatus(Fetched{"a\uFFFDb"}));
    // A second poll of an answered id and a poll of an unknown id both give Pending.
    EXPECT_EQ(fetcher.poll(text), FetchStatus(FetchPending{}));
    EXPECT_EQ(fetcher.poll(999), FetchStatus(FetchPending{}));
}

TEST_F(FetchTest, RegistryReadsNothingButHttps) {
    HttpFetchRegistry fetcher(server_->agent());
    // "https:/" lacks the second slash, so it fails the prefix check like the others.
    for (const std::string url : {"http://127.0.0.1/exact", "/etc/hostname", "file:///etc/hostname", "https:/"}) {
        EXPECT_EQ(wait(fetcher, fetcher.start(url)), FetchStatus(FetchFailed{"only https links are fetched"})) << url;
    }
}

TEST(FetchRegistry, HostStateHasOne) { EXPECT_TRUE(update::host_state()); }

TEST(FakeFetcher, AnswersWhatTheTestSet) {
    test::FakeFetcher fake;
    Fetcher& fetcher = fake;
    fake.answers["https://a/"] = Fetched{"body"};
    fake.answers["https://b/"] = FetchFailed{"no"};
    const uint32_t a = fetcher.start("https://a/");
    const uint32_t b = fetcher.start("https://b/");
    const uint32_t c = fetcher.start("https://c/");
    // The fake answers in any order, and a url with no answer set stays Pending.
    EXPECT_EQ(fetcher.poll(b), FetchStatus(FetchFailed{"no"}));
    EXPECT_EQ(fetcher.poll(a), FetchStatus(Fetched{"body"}));
    EXPECT_EQ(fetcher.poll(a), FetchStatus(FetchPending{}));
    EXPECT_EQ(fetcher.poll(c), FetchStatus(FetchPending{}));
}

}  // namespace
}  // namespace slx
