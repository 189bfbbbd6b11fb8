#include "core/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvane {
namespace {

struct ParseCase {
    std::string_view input;
    std::string_view base;  // empty: no base
    std::optional<std::string_view> href;  // none: the parse fails
};

// Drawn from the URL Standard's examples and its shared test data, for http, https, ws and wss,
// plus the other schemes as far as they matter here.
const ParseCase kParseCases[] = {
    // Stripping and removal of tab and newline.
    {"http://example\t.\norg", "http://example.org/foo/bar", "http://example.org/"},
    {"\x01\x1b http://example.com/\x1f \r ", "", "http://example.com/"},
    {"  \t   :foo.com   \n", "http://example.org/foo/bar", "http://example.org/foo/:foo.com"},
    {"http://f:21/ b ? d # e ", "", "http://f:21/%20b%20?%20d%20#%20e"},
    {"http://example.com/foo\tbar", "", "http://example.com/foobar"},
    // Scheme and host case, default ports.
    {"HTTP://WWW.EXAMPLE.COM/Path", "", "http://www.example.com/Path"},
    {"http://www.google.com", "", "http://www.google.com/"},
    {"http://foo:80/", "", "http://foo/"},
    {"http://foo:81/", "", "http://foo:81/"},
    {"https://foo:443/", "", "https://foo/"},
    {"https://foo:80/", "", "https://foo:80/"},
    {"ws://foo:80/", "", "ws://foo/"},
    {"ws://foo:443/", "", "ws://foo:443/"},
    {"wss://foo:443/", "", "wss://foo/"},
    {"wss://foo:80/", "", "wss://foo:80/"},
    {"httpa://foo:80/", "", "httpa://foo:80/"},
    {"http://f:00000000000000/c", "", "http://f:0/c"},
    {"http://f:00000000000000000000080/c", "", "http://f/c"},
    {"http://f:65535/c", "", "http://f:65535/c"},
    {"http://f:65536/c", "", std::nullopt},
    {"http://f:b/c", "", std::nullopt},
    {"http://f: /c", "", std::nullopt},
    {"http://f:fifty-two/c", "", std::nullopt},
    {"http://f:999999/c", "", std::nullopt},
    {"http://f: 21 / b ? d # e ", "", std::nullopt},
    {"http://foo:-80/", "", std::nullopt},
    // Backslashes and slashes.
    {"http:\\\\www.google.com\\foo", "", "http://www.google.com/foo"},
    {"http://example.com\\\\foo\\\\bar", "", "http://example.com//foo//bar"},
    {"https://///example.com///", "", "https://example.com///"},
    {"http:example.com/", "", "http://example.com/"},
    // Credentials.
    {"http://user:pass@foo:21/bar;par?b#c", "", "http://user:pass@foo:21/bar;par?b#c"},
    {"https://test:@test", "", "https://test@test/"},
    {"https://:@test", "", "https://test/"},
    {"http:@www.example.com", "", "http://www.example.com/"},
    {"http:/@www.example.com", "", "http://www.example.com/"},
    {"http:a:b@www.example.com", "", "http://a:b@www.example.com/"},
    {"http::b@www.example.com", "", "http://:b@www.example.com/"},
    {"http://www.@pple.com", "", "http://www.@pple.com/"},
    {"http://%25DOMAIN:foobar@foodomain.com/", "", "http://%25DOMAIN:foobar@foodomain.com/"},
    {"http://us er:p@ss@host/", "", "http://us%20er:p%40ss@host/"},
    {"http:@:www.example.com", "", std::nullopt},
    {"http://@:www.example.com", "", std::nullopt},
    {"http://user:pass@/", "", std::nullopt},
    {"http://user@/www.example.com", "", std::nullopt},
    // Dot segments, %2e forms included.
    {"http://example.com/foo/bar/../ton/../../a", "", "http://example.com/a"},
    {"http://example.com/foo/../../..", "", "http://example.com/"},
    {"http://example.com/foo/../../../ton", "", "http://example.com/ton"},
    {"http://example.com/foo/%2e", "", "http://example.com/foo/"},
    {"http://example.com/foo/%2e2", "", "http://example.com/foo/%2e2"},
    {"http://example.com/foo/%2e%2", "", "http://example.com/foo/%2e%2"},
    {"http://example.com/foo/%2e./%2e%2e/.%2e/%2e.bar", "", "http://example.com/%2e.bar"},
    {"http://example.com/foo/%2E%2E/bar", "", "http://example.com/bar"},
    {"http://example.com////../..", "", "http://example.com//"},
    {"http://example.com/foo/bar//../..", "", "http://example.com/foo/"},
    {"http://example.com/foo/bar//..", "", "http://example.com/foo/bar/"},
    {"http://example.com/foo/..bar", "", "http://example.com/foo/..bar"},
    {"http://example.com/foo/.", "", "http://example.com/foo/"},
    // Percent-encode sets: path, query (special-query), fragment.
    {"http://example.com/foo%", "", "http://example.com/foo%"},
    {"http://example.com/foo%2zbar", "", "http://example.com/foo%2zbar"},
    {"http://example.com/foo%41%7a", "", "http://example.com/foo%41%7a"},
    {"http://example.com/foo\t\xC2\x91%91", "", "http://example.com/foo%C2%91%91"},
    {"http://example.com/(%28:%3A%29)", "", "http://example.com/(%28:%3A%29)"},
    {"http://example.com/@asdf%40", "", "http://example.com/@asdf%40"},
    {"http://example.com/\xE4\xBD\xA0\xE5\xA5\xBD", "", "http://example.com/%E4%BD%A0%E5%A5%BD"},
    {"http://example.com/\xEF\xBB\xBF/foo", "", "http://example.com/%EF%BB%BF/foo"},
    {"http://example.com/\"<>`{}^|", "", "http://example.com/%22%3C%3E%60%7B%7D^|"},
    {"http://example.com/?\"'<>`{}", "", "http://example.com/?%22%27%3C%3E`{}"},
    {"ws://example.com/?'", "", "ws://example.com/?%27"},
    {"sc://example.com/?'", "", "sc://example.com/?'"},
    {"http://example.com/#\"'<>` ", "", "http://example.com/#%22'%3C%3E%60"},
    {"http://www.google.com/foo?bar=baz# \xC2\xBB", "", "http://www.google.com/foo?bar=baz#%20%C2%BB"},
    {"http://www.google.com/foo?bar=baz#", "", "http://www.google.com/foo?bar=baz#"},
    {"http://example.com/a?b?c#d#e", "", "http://example.com/a?b?c#d#e"},
    {"http://x/\xFF", "", "http://x/%EF%BF%BD"},
    // IPv4: decimal, octal and hex parts, fewer than four parts, "ends in a number".
    {"http://192.0x00A80001", "", "http://192.168.0.1/"},
    {"http://0x7f.1", "", "http://127.0.0.1/"},
    {"http://192.168.257", "", "http://192.168.1.1/"},
    {"http://0x.0x.0", "", "http://0.0.0.0/"},
    {"http://01.02.010.0x10", "", "http://1.2.8.16/"},
    {"http://256", "", "http://0.0.1.0/"},
    {"http://999999999", "", "http://59.154.201.255/"},
    {"http://4294967295", "", "http://255.255.255.255/"},
    {"http://1.2.3.4./", "", "http://1.2.3.4/"},
    {"http://1.0x", "", "http://1.0.0.0/"},
    {"http://%30%78%63%30%2e%30%32%35%30.01", "", "http://192.168.0.1/"},
    {"http://%30%78%63%30%2e%30%32%35%30.01%2e", "", "http://192.168.0.1/"},
    {"http://foo.09..", "", "http://foo.09../"},
    {"http://example.com./", "", "http://example.com./"},
    {"http://4294967296", "", std::nullopt},
    {"http://0xffffffff1", "", std::nullopt},
    {"http://10000000000", "", std::nullopt},
    {"http://256.256.256.256", "", std::nullopt},
    {"http://192.168.0.257", "", std::nullopt},
    {"http://1.2.3.4.5", "", std::nullopt},
    {"http://1.2.3.09", "", std::nullopt},
    {"http://foo.09", "", std::nullopt},
    {"http://foo.0x4", "", std::nullopt},
    {"http://foo.1.2.3.4", "", std::nullopt},
    {"http://0..0x300/", "", std::nullopt},
    {"http://0999999999999999999/", "", std::nullopt},
    // IPv6: parsing and the compressed serialization.
    {"http://[1:0::]", "", "http://[1::]/"},
    {"http://[0:0:0:0:0:0:13.1.68.3]", "", "http://[::d01:4403]/"},
    {"http://[::127.0.0.1]", "", "http://[::7f00:1]/"},
    {"http://[::ffff:192.168.0.1]:8080/", "", "http://[::ffff:c0a8:1]:8080/"},
    {"http://[1:0:0:2::3:0]", "", "http://[1::2:0:0:3:0]/"},
    {"http://[0:1:0:1:0:1:0:1]", "", "http://[0:1:0:1:0:1:0:1]/"},
    {"http://[::AbC]", "", "http://[::abc]/"},
    {"http://[2001:DB8::0:1]/", "", "http://[2001:db8::1]/"},
    {"http://[::1.2.3.]", "", std::nullopt},
    {"http://[::1.2.]", "", std::nullopt},
    {"http://[::.1.2]", "", std::nullopt},
    {"http://[::01.2.3.4]", "", std::nullopt},
    {"http://[::1.2.3.4x]", "", std::nullopt},
    {"http://[1:2:3:4:5:6:7:8:9]", "", std::nullopt},
    {"http://[1::2::3]", "", std::nullopt},
    {"http://[:1]", "", std::nullopt},
    {"http://[1:]", "", std::nullopt},
    {"http://[12345::]", "", std::nullopt},
    {"http://[google.com]", "", std::nullopt},
    {"http://[::1", "", std::nullopt},
    // Domains: IDNA, percent-decoding, forbidden code points.
    {"https://fa\xC3\x9F.ExAmPlE/", "", "https://xn--fa-hia.example/"},
    {"sc://fa\xC3\x9F.ExAmPlE/", "", "sc://fa%C3%9F.ExAmPlE/"},
    {"http://\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xBD\xA0\xE5\xA5\xBD", "", "http://xn--6qqa088eba/"},
    {"http://www.foo\xE3\x80\x82" "bar.com", "", "http://www.foo.bar.com/"},
    {"http://\xEF\xBC\xA7\xEF\xBD\x8F.com", "", "http://go.com/"},
    {"http://GOO\xE2\x80\x8B\xE2\x81\xA0\xEF\xBB\xBFgoo.com", "", "http://googoo.com/"},
    {"http://%41.com", "", "http://a.com/"},
    {"http://XN--6QQA088EBA/", "", "http://xn--6qqa088eba/"},
    {"http://\xEF\xB7\x90zyx.com", "", std::nullopt},
    {"http://%ef%b7%90zyx.com", "", std::nullopt},
    {"http://%ef%bc%85%ef%bc%94%ef%bc%91.com", "", std::nullopt},
    {"http://a.b.c.xn--pokxncvks", "", std::nullopt},
    {"http://%zz%66%a.com", "", std::nullopt},
    {"http://%25", "", std::nullopt},
    {"http://hello%00", "", std::nullopt},
    {"http://192.168.0.1 hello", "", std::nullopt},
    {"https://x x:12", "", std::nullopt},
    {"http://a<b", "", std::nullopt},
    {"http://a^b", "", std::nullopt},
    {"http://a|b", "", std::nullopt},
    {"https://\x7Fy", "", std::nullopt},
    // Missing host or scheme.
    {"http://", "", std::nullopt},
    {"https:///", "", std::nullopt},
    {"http:", "", std::nullopt},
    {"", "", std::nullopt},
    {"example.com", "", std::nullopt},
    {"//example.com", "", std::nullopt},
    {"1http://example.com", "", std::nullopt},
    // Relative references.
    {"/foo", "http://example.org/bar", "http://example.org/foo"},
    {"//foo/bar", "https://a/b", "https://foo/bar"},
    {"\\\\server\\file", "http://a/b", "http://server/file"},
    {"../x?y#z", "http://a/b/c/d?q", "http://a/b/x?y#z"},
    {"?x", "http://a/b/c?q#f", "http://a/b/c?x"},
    {"#y", "http://a/b/c?q#f", "http://a/b/c?q#y"},
    {"", "http://a/b/c?q#f", "http://a/b/c?q"},
    {"http:x", "http://a/b/c", "http://a/b/x"},
    {"wss:x", "http://a/b/c", "wss://x/"},
    {"x", "mailto:a@b", std::nullopt},
    // Other schemes, parsed far enough to be refused by scheme.
    {"mailto:someone@example.com", "", "mailto:someone@example.com"},
    {"JavaScript:alert(1)", "", "javascript:alert(1)"},
    {"file:///etc/passwd", "", "file:///etc/passwd"},
    {"file://localhost/x", "", "file:///x"},
    {"file:c:\\foo\\..\\bar", "", "file:///c:/bar"},
    {"foo://exa mple", "", std::nullopt},
    {"foo://", "", "foo://"},
    {"foo:/.//x", "", "foo:/.//x"},
};

TEST(Url, ParsesAndSerializesLikeTheStandard) {
    for (const auto& c : kParseCases) {
        std::optional<Url> base;
        if (!c.base.empty()) {
            auto parsed = parse_url(c.base);
            ASSERT_TRUE(parsed) << c.base;
            base = *parsed;
        }
        auto url = parse_url(c.input, base ? &*base : nullptr);
        if (c.href) {
            if (!url) {
                ADD_FAILURE() << "input: " << c.input << " error: " << describe(url.error());
                continue;
            }
            EXPECT_EQ(url->href(), *c.href) << "input: " << c.input;
            // A serialization parses to itself.
            auto again = parse_url(url->href());
            ASSERT_TRUE(again) << url->href();
            EXPECT_EQ(again->href(), url->href());
        } else {
            if (url) ADD_FAILURE() << "input: " << c.input << " gave: " << url->href();
        }
    }
}

TEST(Url, ExposesComponents) {
    auto url = parse_url("HTTPS://us%65r:p%61ss@[::1]:8443/a/./b/../c?q=1#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->username, "us%65r");
    EXPECT_EQ(url->password, "p%61ss");
    EXPECT_EQ(url->host, "[::1]");
    EXPECT_EQ(url->host_kind, HostKind::ipv6);
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->pathname(), "/a/c");
    EXPECT_EQ(url->query, "q=1");
    EXPECT_EQ(url->fragment, "frag");

    auto plain = parse_url("http://example.com");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->host_kind, HostKind::domain);
    EXPECT_FALSE(plain->port);
    EXPECT_EQ(plain->pathname(), "/");
    EXPECT_FALSE(plain->query);
    EXPECT_FALSE(plain->fragment);

    auto mail = parse_url("MAILTO:a@b");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->scheme, "mailto");
    EXPECT_FALSE(mail->host);
    EXPECT_EQ(mail->pathname(), "a@b");
}

TEST(Url, ErrorsNameTheCause) {
    const std::pair<std::string_view, UrlError> cases[] = {
        {"/x", UrlError::missing_scheme},     {"http://", UrlError::host_missing},
        {"http://a:99999", UrlError::invalid_port}, {"http://a.b.c.xn--pokxncvks", UrlError::invalid_domain},
        {"http://a<b", UrlError::invalid_host_char}, {"http://1.2.3.256", UrlError::invalid_ipv4},
        {"http://[1::2::3]", UrlError::invalid_ipv6},
    };
    for (const auto& [input, error] : cases) {
        auto url = parse_url(input);
        ASSERT_FALSE(url) << input;
        EXPECT_EQ(url.error(), error) << input;
        EXPECT_FALSE(describe(error).empty());
    }
}

TEST(Url, OriginIsSchemeHostAndPort) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"http://example.com:80/x?y", "http://example.com"},
        {"https://Example.COM:8443/a", "https://example.com:8443"},
        {"wss://user:pw@x/", "wss://x"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"http://0x7f.1:1/", "http://127.0.0.1:1"},
        {"file:///x", "null"},
        {"mailto:a@b", "null"},
        {"foo://host/", "null"},
    };
    for (const auto& [input, origin] : cases) {
        auto url = parse_url(input);
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->origin().serialize(), origin) << input;
    }

    const auto origin_of = [](std::string_view s) { return parse_url(s).value().origin(); };
    EXPECT_TRUE(same_origin(origin_of("https://a.com/x"), origin_of("HTTPS://A.com:443/y?z")));
    EXPECT_FALSE(same_origin(origin_of("https://a.com/"), origin_of("http://a.com/")));
    EXPECT_FALSE(same_origin(origin_of("https://a.com/"), origin_of("https://a.com:444/")));
    EXPECT_FALSE(same_origin(origin_of("https://a.com/"), origin_of("https://b.a.com/")));
    EXPECT_FALSE(same_origin(origin_of("file:///x"), origin_of("file:///x")));
}

TEST(Url, HostnameSetterParsesAHostOrLeavesTheUrl) {
    const struct {
        std::string_view url, hostname;
        bool accepted;
        std::string_view href;
    } cases[] = {
        {"https://api.example.com:8443/p?q", "example.com", true, "https://example.com:8443/p?q"},
        {"http://a/", "B\xC3\x9F", true, "http://xn--b-qfa/"},
        {"http://a/", "0x7f.1", true, "http://127.0.0.1/"},
        {"http://a/", "", false, "http://a/"},
        {"http://a/", "b:80", false, "http://a/"},
        {"http://a/", "a b", false, "http://a/"},
        {"http://a/", "b/c", true, "http://b/"},
        {"mailto:x", "b", false, "mailto:x"},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.url).value();
        EXPECT_EQ(url.set_hostname(c.hostname), c.accepted) << c.url << " " << c.hostname;
        EXPECT_EQ(url.href(), c.href) << c.url << " " << c.hostname;
    }
}

TEST(Url, FormUrlencoded) {
    EXPECT_EQ(form_urlencoded_serialize({{"redirect", "http://127.0.0.1:1234/callback"},
                                         {"state", "aZ09-_.*"},
                                         {"a b", "~!'()&=+%\xC3\xA9"}}),
              "redirect=http%3A%2F%2F127.0.0.1%3A1234%2Fcallback&state=aZ09-_.*"
              "&a+b=%7E%21%27%28%29%26%3D%2B%25%C3%A9");

    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(form_urlencoded_parse("a=1&&b=%41+c&=x&a=2&c&%FF=y&d=%zz"),
              (Pairs{{"a", "1"}, {"b", "A c"}, {"", "x"}, {"a", "2"}, {"c", ""}, {"\xEF\xBF\xBD", "y"}, {"d", "%zz"}}));
    EXPECT_TRUE(form_urlencoded_parse("").empty());
}

}  // namespace
}  // namespace orvane
