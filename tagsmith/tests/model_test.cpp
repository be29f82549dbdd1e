// The document model: conversion and escaping, attributes, joining,
// attaching and rewriting attributes, field readers and repetition.
#include "Render.hpp"

#include <Text/XHtml/Strict.hpp>

#include <Kiln/Exception.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace ModelTest {

namespace {

using namespace Text::XHtml::Strict;
using TagsmithTest::compact;
using TagsmithTest::u8;

// The text of a fragment that must be exactly one text element.
std::string onlyString(const Html &h) {
  const std::vector<HtmlElement> es = getHtmlElements(h);
  EXPECT_EQ(es.size(), 1u);
  if (es.size() != 1 || !std::holds_alternative<HtmlString>(es[0]))
    return "<not one text element>";
  return u8(std::get<HtmlString>(es[0]).text);
}

TEST(Escaping, EveryCodePointByTheTable) {
  struct Case {
    Kiln::Text in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {U"<", "&lt;"},
      {U">", "&gt;"},
      {U"&", "&amp;"},
      {U"\"", "&quot;"},
      {U"a<b>&\"c", "a&lt;b&gt;&amp;&quot;c"},
      {U"'\t\n\r", "'\t\n\r"},
      {Kiln::Text(1, U'\0'), std::string(1, '\0')},
      {U"\x1F\x7F", "\x1F\x7F"},
      {U"\x80", "&#128;"},
      {U"\u00e9", "&#233;"},
      {U"\u20ac", "&#8364;"},
      {U"\U0001F600", "&#128512;"},
      {Kiln::Text(1, char32_t(0xD800)), "&#55296;"},
      {Kiln::Text(1, char32_t(0xFFFFFFFF)), "&#4294967295;"},
      {U"&amp;", "&amp;amp;"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(u8(stringToHtmlString(c.in)), c.out) << u8(c.in);
    EXPECT_EQ(onlyString(toHtml(c.in)), c.out) << u8(c.in);
  }
}

TEST(Conversion, TextsCharactersListsAndOptionals) {
  EXPECT_TRUE(isNoHtml(toHtml(Kiln::Text())));
  EXPECT_TRUE(isNoHtml(toHtml(U"")));
  EXPECT_EQ(onlyString(toHtml(U"a<b")), "a&lt;b");
  EXPECT_EQ(onlyString(toHtml(U'<')), "&lt;");
  EXPECT_EQ(onlyString(toHtml(std::vector<char32_t>{U'a', U'&'})), "a&amp;");
  EXPECT_EQ(onlyString(toHtml(Kiln::List<char32_t>{U'x', U'>'})), "x&gt;");
  EXPECT_EQ(onlyString(toHtml(Kiln::TextView(U"v\"w"))), "v&quot;w");

  // A list of texts: one text element per non-empty member.
  const Html texts = toHtml(std::vector<Kiln::Text>{U"a", U"", U"<"});
  EXPECT_EQ(getHtmlElements(texts).size(), 2u);
  EXPECT_EQ(compact(texts), "a&lt;");

  EXPECT_TRUE(isNoHtml(toHtml(std::optional<Kiln::Text>())));
  EXPECT_EQ(compact(std::optional<Html>(br)), "<br />");
  EXPECT_EQ(compact(std::vector<Html>{br, hr}), "<br /><hr />");
}

TEST(Conversion, HtmlIsTakenUnchanged) {
  const Html h = paragraph << U"x";
  EXPECT_TRUE(toHtml(h).sharesWith(h));
  // Text is escaped once, when converted: an Html holding an entity keeps it.
  EXPECT_EQ(compact(paragraph << toHtml(U"&")), "<p>&amp;</p>");
}

TEST(Builders, PrimHtmlAndTag) {
  EXPECT_TRUE(isNoHtml(primHtml(U"")));
  EXPECT_EQ(onlyString(primHtml(U"&nbsp;")), "&nbsp;");
  const Html t = tag(U"Any Name", primHtml(U"<raw"));
  const std::vector<HtmlElement> es = getHtmlElements(t);
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(u8(markupTag(es[0])), "Any Name");
  EXPECT_TRUE(markupAttrs(es[0]).empty());
  EXPECT_EQ(compact(markupContent(es[0])), "<raw");
  EXPECT_EQ(compact(itag(U"x")), "<x></x>");
}

TEST(Builders, IsNoHtmlOnlyForNoElements) {
  EXPECT_TRUE(isNoHtml(noHtml));
  EXPECT_TRUE(isNoHtml(noHtml + noHtml));
  EXPECT_TRUE(isNoHtml(concatHtml(std::vector<Html>{})));
  EXPECT_FALSE(isNoHtml(Html(HtmlString{U""})));
  EXPECT_FALSE(isNoHtml(Html(HtmlString{U""}) + noHtml));
}

TEST(Builders, Attributes) {
  struct Case {
    HtmlAttr attr;
    std::string name, value;
  };
  const std::vector<Case> cases = {
      {strAttr(U"title", U"say \"hi\" & <go>"), "title", "say &quot;hi&quot; &amp; &lt;go&gt;"},
      {strAttr(U"alt", U"\u00e9"), "alt", "&#233;"},
      {emptyAttr(U"checked"), "checked", "checked"},
      {intAttr(U"n", 0), "n", "0"},
      {intAttr(U"n", -3), "n", "-3"},
      {intAttr(U"n", 1234567), "n", "1234567"},
      {intAttr(U"n", INT64_MIN), "n", "-9223372036854775808"},
      {intAttr(U"n", INT64_MAX), "n", "9223372036854775807"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(u8(c.attr.name), c.name);
    EXPECT_EQ(u8(c.attr.value), c.value);
    EXPECT_EQ(htmlAttrPair(c.attr), std::make_pair(c.attr.name, c.attr.value));
  }
}

// htmlAttr stores the rendered fragment unescaped: a fragment that carries
// attributes of its own ends the holding attribute's quotes early.
TEST(Builders, HtmlAttrStoresMarkupUnescaped) {
  const HtmlAttr a = htmlAttr(U"title", bold << U"x<");
  EXPECT_EQ(u8(a.value), "<b\n>x&lt;</b\n>");
  const HtmlAttr broken = htmlAttr(U"title", thespan % theclass(U"c") << U"x");
  EXPECT_EQ(compact(thediv % broken << U""),
            "<div title=\"<span class=\"c\"\n>x</span\n>\"></div>");
}

TEST(Joining, KeepsOrderAndSharesElements) {
  const Html a = paragraph << U"a";
  const Html b = toHtml(U"b");
  EXPECT_EQ(compact(a + b), "<p>a</p>b");
  EXPECT_EQ(compact(b + a), "b<p>a</p>");
  EXPECT_EQ(compact(U"x" + br + U'y'), "x<br />y");
  EXPECT_TRUE(isNoHtml(noHtml + noHtml));
  EXPECT_TRUE((noHtml + a).sharesWith(a));
  EXPECT_TRUE((a + noHtml).sharesWith(a));
  EXPECT_TRUE(isNoHtml(concatHtml(std::vector<Html>{})));
  EXPECT_EQ(compact(concatHtml({a, b, a})), "<p>a</p>b<p>a</p>");
  EXPECT_EQ(compact(concatHtml(std::vector<Kiln::Text>{U"<", U">"})), "&lt;&gt;");

  // The elements of a join are those of its parts: their content is the
  // very same value, not a copy.
  const std::vector<HtmlElement> es = getHtmlElements(b + a);
  ASSERT_EQ(es.size(), 2u);
  EXPECT_TRUE(markupContent(es[1]).sharesWith(markupContent(getHtmlElements(a)[0])));
}

// + joins only where markup is involved; texts keep their own +.
static_assert(!Text::XHtml::Internals::Joinable<Kiln::Text, Kiln::Text>);
static_assert(!Text::XHtml::Internals::Joinable<Kiln::Text, char32_t>);
static_assert(std::is_same_v<decltype(Kiln::Text() + Kiln::Text()), Kiln::Text>);
static_assert(std::is_same_v<decltype(Kiln::Text() + noHtml), Html>);

// C++ gives + a higher precedence than <<: the builder on the left receives
// the whole join, exactly as its call form with two arguments does.
TEST(Joining, PlusGroupsInsideTheBuilder) {
  const Html a = toHtml(U"a");
  EXPECT_EQ(compact(body << a + br), "<body>a<br /></body>");
  EXPECT_EQ(compact(body(a, br)), "<body>a<br /></body>");
  EXPECT_EQ(compact((body << a) + br), "<body>a</body><br />");
  EXPECT_EQ(compact(body()), "<body></body>");
}

// C++ groups << from the left; a builder on the right of << nests inside
// the one on its left, so a chain reads as it would from the right.
TEST(Joining, ChainsOfBuildersNest) {
  EXPECT_EQ(compact(thediv << paragraph << U"x"), "<div><p>x</p></div>");
  EXPECT_EQ(compact(thediv % theclass(U"a") << paragraph % theclass(U"b") << bold << U"x" + br),
            "<div class=\"a\"><p class=\"b\"><b>x<br /></b></p></div>");
  EXPECT_EQ(compact((thediv << paragraph)(toHtml(U"1"), toHtml(U"2"))), "<div><p>12</p></div>");
}

TEST(Attaching, TopLevelTagsOnlyInOrder) {
  const HtmlAttr c = theclass(U"c");
  const HtmlAttr d = identifier(U"d");
  EXPECT_TRUE(isNoHtml(noHtml % c));
  const Html text = toHtml(U"t");
  EXPECT_TRUE((text % c).sharesWith(text));
  // Every top-level tag gets the attributes after its own; text and
  // children are left alone.
  const Html frag = (paragraph % d << (bold << U"x")) + text + hr;
  EXPECT_EQ(compact(frag % c), "<p id=\"d\" class=\"c\"><b>x</b></p>t<hr class=\"c\" />");
  // Twice: both lists in the order of application, duplicates kept.
  EXPECT_EQ(compact(br % c % std::vector<HtmlAttr>{d, c}),
            "<br class=\"c\" id=\"d\" class=\"c\" />");
  EXPECT_EQ(compact(addAttrs(br, {d, c})), "<br id=\"d\" class=\"c\" />");
}

TEST(Attaching, ToBuildersBeforeTheContent) {
  const HtmlAttr a1 = theclass(U"1");
  const HtmlAttr a2 = theclass(U"2");
  // A decorated builder gives one element carrying the attributes and
  // holding the content; the first decoration's attributes come first.
  EXPECT_EQ(compact(paragraph % a1 % a2 << U"x"), "<p class=\"1\" class=\"2\">x</p>");
  EXPECT_EQ(compact(addAttrs(addAttrs(paragraph, {a1}), {a2})(toHtml(U"x"), br)),
            "<p class=\"1\" class=\"2\">x<br /></p>");
  // Any function whose result takes attributes takes them too.
  const auto twice = [](const Html &h) { return h + h; };
  EXPECT_EQ(compact(addAttrs(twice, {a1}) << br), "<br class=\"1\" /><br class=\"1\" />");
}

TEST(Attaching, ChangeAttrsRewritesTopLevelTagsOnly) {
  const auto reverse = [](std::vector<HtmlAttr> as) {
    std::reverse(as.begin(), as.end());
    return as;
  };
  const Html inner = bold % theclass(U"i") % title(U"j") << U"x";
  const Html frag = (paragraph % theclass(U"a") % title(U"b") << inner) + toHtml(U"t") +
                    (br % lang(U"l") % identifier(U"m"));
  EXPECT_EQ(compact(changeAttrs(frag, reverse)),
            "<p title=\"b\" class=\"a\"><b class=\"i\" title=\"j\">x</b></p>t"
            "<br id=\"m\" lang=\"l\" />");
  // On a builder: applied after the builder, to its result.
  const auto dropAll = [](const std::vector<HtmlAttr> &) { return std::vector<HtmlAttr>{}; };
  EXPECT_EQ(compact(changeAttrs(paragraph % theclass(U"a"), dropAll) << inner),
            "<p><b class=\"i\" title=\"j\">x</b></p>");
}

TEST(Fields, ReadersOfAStringNameTheField) {
  const HtmlElement s = HtmlString{U"x"};
  const auto message = [&](auto read) {
    try {
      read(s);
    } catch (const Kiln::ErrorCall &e) {
      return e.message();
    }
    return std::string("no error");
  };
  EXPECT_NE(message([](const HtmlElement &e) { markupTag(e); }).find("markupTag"),
            std::string::npos);
  EXPECT_NE(message([](const HtmlElement &e) { markupAttrs(e); }).find("markupAttrs"),
            std::string::npos);
  EXPECT_NE(message([](const HtmlElement &e) { markupContent(e); }).find("markupContent"),
            std::string::npos);
}

TEST(Combining, RepetitionAndItsLimit) {
  const Html h = toHtml(U"ab") + br;
  EXPECT_EQ(compact(stimes(1, h)), "ab<br />");
  EXPECT_EQ(compact(stimes(3, h)), "ab<br />ab<br />ab<br />");
  EXPECT_EQ(getHtmlElements(stimes(37, h)).size(), 74u);
  for (const std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, INT64_MIN}) {
    try {
      stimes(n, h);
      ADD_FAILURE() << n;
    } catch (const Kiln::ErrorCall &e) {
      EXPECT_EQ(e.message(), "stimes: positive multiplier expected");
    }
  }
}

// Handles to the same nodes are copied, joined and dropped on several
// threads at once; the nodes live exactly as long as their last handle
// (ASan reports a node freed twice, read after it is freed, or never freed).
TEST(Sharing, HandlesAcrossThreads) {
  const Html shared = paragraph << (toHtml(U"\u00e9") + br);
  std::vector<std::thread> threads;
  std::vector<Html> made(4);
  for (std::size_t t = 0; t < made.size(); ++t)
    threads.emplace_back([&shared, &made, t] {
      Html mine;
      for (int i = 0; i < 20000; ++i) {
        Html copy = shared;
        mine = i % 2 == 0 ? copy + mine : concatHtml({copy, mine, copy});
        if (i % 100 == 99)
          mine = copy;
      }
      made[t] = mine;
    });
  for (std::thread &t : threads)
    t.join();
  for (const Html &h : made)
    EXPECT_TRUE(h.sharesWith(shared));
  EXPECT_EQ(compact(shared), "<p>&#233;<br /></p>");
}

TEST(Construction, FromElements) {
  const Html h(std::vector<HtmlElement>{HtmlString{U"<raw>"},
                                        HtmlTag{U"i", {strAttr(U"a", U"1")}, toHtml(U"x")}});
  EXPECT_EQ(compact(h), "<raw><i a=\"1\">x</i>");
  EXPECT_TRUE(isNoHtml(Html(std::vector<HtmlElement>{})));
}

// A tag keeps its name and attributes together; every reader gets them back
// exactly, whatever they hold, after attaching and rewriting too.
TEST(Construction, TagsGiveBackTheirNamesAndAttributes) {
  // Plain attributes are those whose markup alone tells where each name and
  // value ends; the others hold "=" in the name or a double quote in the
  // value.
  const std::vector<HtmlAttr> none;
  const std::vector<HtmlAttr> plain{{U"a", U"1"}, {U"", U""}, {U"b c", U"x y=z"}};
  const std::vector<HtmlAttr> quoted{{U"a=\"b", U"1"}, {U"c", U"x\"y"}, {U"d", U"\" e=\""}};
  const std::vector<HtmlAttr> wide{{U"\u00e9", U"\u4e2d\n"}, {U"d", U"\xd800\U0010ffff"}};
  const std::vector<HtmlAttr> wideQuoted{{U"\u00e9=", U"\""}, {U"", U"\u4e2d\""}};
  struct Case {
    Kiln::Text name;
    std::vector<HtmlAttr> first, added;
  };
  for (const Case &c :
       {Case{U"p", plain, plain}, Case{U"p", plain, quoted}, Case{U"p", quoted, plain},
        Case{U"p", wide, plain}, Case{U"p", plain, wideQuoted}, Case{U"p", wideQuoted, quoted},
        Case{U"\u00fc", none, plain}, Case{U"i", none, quoted}, Case{U"br", none, none},
        Case{U"", plain, none}, Case{U"b", quoted, none}}) {
    const Html h = addAttrs(Html(HtmlTag{c.name, c.first, toHtml(U"x")}), c.added);
    std::vector<HtmlAttr> all = c.first;
    all.insert(all.end(), c.added.begin(), c.added.end());
    const std::vector<HtmlElement> es = getHtmlElements(h);
    ASSERT_EQ(es.size(), 1u);
    EXPECT_EQ(markupTag(es[0]), c.name);
    EXPECT_EQ(markupAttrs(es[0]), all);
    std::vector<HtmlAttr> seen;
    const Html changed = changeAttrs(h, [&](std::vector<HtmlAttr> as) {
      seen = as;
      return std::vector<HtmlAttr>(as.rbegin(), as.rend());
    });
    EXPECT_EQ(seen, all);
    EXPECT_EQ(markupAttrs(getHtmlElements(changed)[0]),
              std::vector<HtmlAttr>(all.rbegin(), all.rend()));
    EXPECT_EQ(markupTag(getHtmlElements(changed)[0]), c.name);
  }
  // A text element holds any code point, and an empty one is kept.
  const Kiln::Text raw = U"a\u00e9\xdfff\U0010ffff";
  EXPECT_EQ(std::get<HtmlString>(getHtmlElements(primHtml(raw))[0]).text, raw);
  EXPECT_EQ(getHtmlElements(Html(HtmlString{U""})).size(), 1u);
}

} // namespace

} // namespace ModelTest
