// Every builder of the six vocabulary modules: its kind, the name it renders
// and how it renders.
#include "Render.hpp"

#include <Text/XHtml/Frameset.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace VocabularyTest {

namespace {

namespace F = Text::XHtml::Frameset;
using namespace Text::XHtml::Internals;
using TagsmithTest::compact;
using TagsmithTest::u8;

// The builders whose name is not the name they render.
const std::map<std::string, std::string> renamed = {
    {"anchor", "a"},       {"bold", "b"},
    {"ddef", "dd"},        {"define", "dfn"},
    {"dlist", "dl"},       {"dterm", "dt"},
    {"emphasize", "em"},   {"header", "head"},
    {"italics", "i"},      {"keyboard", "kbd"},
    {"olist", "ol"},       {"paragraph", "p"},
    {"quote", "q"},        {"sample", "samp"},
    {"thecode", "code"},   {"thediv", "div"},
    {"thehtml", "html"},   {"thelink", "link"},
    {"themap", "map"},     {"thespan", "span"},
    {"thetitle", "title"}, {"ulist", "ul"},
    {"variable", "var"},   {"image", "img"},
    {"thebase", "base"},   {"httpequiv", "http-equiv"},
    {"identifier", "id"},  {"theclass", "class"},
    {"thefor", "for"},     {"thestyle", "style"},
    {"thetype", "type"},   {"themenu", "menu"},
    {"underline", "u"},
};

// A builder that is not in the table renders its own name: bold gives b, while br stays br.
std::string renderedName(const std::string &builder) {
  const auto it = renamed.find(builder);
  return it == renamed.end() ? builder : it->second;
}

// One builder with a sample use. The flavour and kind together form the key for the counts, and
// the builder is the C++ name. The sample is a function, so nothing is rendered until the test
// calls it.
struct Builder {
  std::string flavour, kind, builder;
  std::function<std::string()> render; // a sample use, compactly rendered
  std::string expected;                // what that must give
};

// Takes the rendered name, not the builder's, so thelink arrives as link. For td the result is <td
// title="&amp;">x&lt;</td><td></td>. For link the second part is <link /> instead, while the first
// keeps both tags because it has content.
std::string containerExpectation(const std::string &n) {
  // Given content, a start and an end tag; given nothing, self-closing only
  // for the names that the renderer treats as void.
  const bool isVoid = n == "col" || n == "frame" || n == "link";
  return "<" + n + " title=\"&amp;\">x&lt;</" + n + ">" +
         (isVoid ? "<" + n + " />" : "<" + n + "></" + n + ">");
}

// Vocabulary.inc names each builder through a macro for its kind and flavour. The macros defined
// here turn each of those entries into one push_back, so the list follows the vocabulary without
// being copied by hand.
std::vector<Builder> allBuilders() {
  std::vector<Builder> v;
// The builder is looked up through Frameset whatever its flavour, so this also needs Frameset to
// offer the names of the other two. The expected name comes from the renamed table and not from
// the macro's name argument, so a wrong name in the list cannot confirm itself.
#define CONTAINER(flav, b, name)                                                                   \
  v.push_back({#flav, "container", #b,                                                             \
               [] { return compact((F::b % F::title(U"&") << U"x<") + F::b(noHtml)); },            \
               containerExpectation(renderedName(#b))});
// An empty element is a value, not a function, so it is used as it stands, once bare and once with
// an attribute.
#define EMPTY(flav, b, name)                                                                       \
  v.push_back({#flav, "empty", #b, [] { return compact(F::b + (F::b % F::identifier(U"x"))); },    \
               "<" + renderedName(#b) + " /><" + renderedName(#b) + " id=\"x\" />"});
// The sample text covers the quote, the ampersand and a non-ASCII letter, which comes out as its
// decimal code point: U+00E9 is &#233;. Attributes are tried on br whether or not the DTD allows
// them there.
#define TEXT(flav, b, name)                                                                        \
  v.push_back({#flav, "text", #b, [] { return compact(F::br % F::b(U"a\"&b\u00e9")); },            \
               "<br " + renderedName(#b) + "=\"a&quot;&amp;b&#233;\" />"});
// Covers a negative number and zero. Giving the attribute twice also shows that both uses are
// kept, in the order written.
#define NUMBER(flav, b, name)                                                                      \
  v.push_back({#flav, "number", #b, [] { return compact(F::br % F::b(-12) % F::b(0)); },           \
               "<br " + renderedName(#b) + "=\"-12\" " + renderedName(#b) + "=\"0\" />"});
// A constant attribute takes no argument and its value repeats its name, as in
// noresize="noresize".
#define CONSTANT(flav, b, name)                                                                    \
  v.push_back({#flav, "constant", #b, [] { return compact(F::br % F::b); },                        \
               "<br " + renderedName(#b) + "=\"" + renderedName(#b) + "\" />"});
// A colour is an attribute value, so it needs an attribute to be seen in: fuchsia gives
// bgcolor="fuchsia".
#define COLOUR(flav, b, name)                                                                      \
  v.push_back({#flav, "colour", #b, [] { return compact(F::br % F::bgcolor(F::b)); },              \
               "<br bgcolor=\"" + renderedName(#b) + "\" />"});
// These adapters put the flavour, which is part of the macro's name in the list, back in as an
// argument, so that each kind needs only one definition above.
#define TAGSMITH_CONTAINER_Strict(b, n) CONTAINER(Strict, b, n)
#define TAGSMITH_EMPTY_Strict(b, n) EMPTY(Strict, b, n)
#define TAGSMITH_TEXT_Strict(b, n) TEXT(Strict, b, n)
#define TAGSMITH_NUMBER_Strict(b, n) NUMBER(Strict, b, n)
#define TAGSMITH_CONSTANT_Strict(b, n) CONSTANT(Strict, b, n)
#define TAGSMITH_CONTAINER_Transitional(b, n) CONTAINER(Transitional, b, n)
#define TAGSMITH_EMPTY_Transitional(b, n) EMPTY(Transitional, b, n)
#define TAGSMITH_TEXT_Transitional(b, n) TEXT(Transitional, b, n)
#define TAGSMITH_NUMBER_Transitional(b, n) NUMBER(Transitional, b, n)
#define TAGSMITH_CONSTANT_Transitional(b, n) CONSTANT(Transitional, b, n)
#define TAGSMITH_COLOUR_Transitional(b, n) COLOUR(Transitional, b, n)
#define TAGSMITH_CONTAINER_Frameset(b, n) CONTAINER(Frameset, b, n)
#define TAGSMITH_TEXT_Frameset(b, n) TEXT(Frameset, b, n)
#define TAGSMITH_NUMBER_Frameset(b, n) NUMBER(Frameset, b, n)
#define TAGSMITH_CONSTANT_Frameset(b, n) CONSTANT(Frameset, b, n)
#include <Text/XHtml/Vocabulary.inc>
#undef CONTAINER
#undef EMPTY
#undef TEXT
#undef NUMBER
#undef CONSTANT
#undef COLOUR
  return v;
}

TEST(Vocabulary, EveryBuilderRendersItsNameByItsKind) {
  const std::vector<Builder> all = allBuilders();
  std::map<std::string, int> counts;
  std::set<std::string> names;
  for (const Builder &b : all) {
    ++counts[b.flavour + " " + b.kind];
    // Names must be unique across the three flavours together, since the insert reports false for
    // one already seen.
    EXPECT_TRUE(names.insert(b.builder).second) << "two builders named " << b.builder;
    EXPECT_EQ(b.render(), b.expected) << b.flavour << " " << b.kind << " " << b.builder;
  }
  // The total is the sum of the table below: 125 Strict, 44 Transitional and 8 Frameset builders.
  EXPECT_EQ(all.size(), 177u);
  const std::map<std::string, int> expected = {
      {"Strict container", 69},     {"Strict empty", 8},         {"Strict text", 36},
      {"Strict number", 6},         {"Strict constant", 6},      {"Transitional container", 8},
      {"Transitional empty", 2},    {"Transitional text", 12},   {"Transitional number", 3},
      {"Transitional constant", 3}, {"Transitional colour", 16}, {"Frameset container", 3},
      {"Frameset text", 1},         {"Frameset number", 3},      {"Frameset constant", 1},
  };
  // Comparing whole maps catches what the total cannot, such as a builder that moved from one kind
  // or flavour to another, or a new pair of the two.
  EXPECT_EQ(counts, expected);
  // Every renamed builder exists.
  for (const auto &[b, n] : renamed)
    EXPECT_EQ(names.count(b), 1u) << b;
}

// The same names from the modules themselves and through the flavours.
TEST(Vocabulary, ModulesAndFlavoursAgree) {
  using namespace Text::XHtml;
  EXPECT_EQ(compact(Strict::Elements::br), "<br />");
  EXPECT_EQ(compact(Strict::Elements::thediv(noHtml)), "<div></div>");
  // Empty script and textarea elements keep their end tags; only void names such as link close
  // themselves.
  EXPECT_EQ(compact(Strict::Elements::script(noHtml) + Strict::Elements::textarea(noHtml)),
            "<script></script><textarea></textarea>");
  EXPECT_EQ(compact(Strict::thelink(noHtml)), "<link />");
  EXPECT_EQ(compact(Transitional::Elements::isindex), "<isindex />");
  EXPECT_EQ(compact(Frameset::Elements::frame(noHtml)), "<frame />");
  EXPECT_EQ(compact(Strict::anchor % Strict::href(U"a?b&c") << U"x"),
            "<a href=\"a?b&amp;c\">x</a>");
  EXPECT_EQ(compact(Transitional::br % Transitional::Attributes::start(-5)), "<br start=\"-5\" />");
  // The colour is converted explicitly so that it is compared as text.
  EXPECT_EQ(Kiln::Text(Transitional::fuchsia), U"fuchsia");
  EXPECT_EQ(Frameset::noresize, emptyAttr(U"noresize"));
  EXPECT_EQ(Strict::selected, emptyAttr(U"selected"));
  // Element and attribute of one name.
  EXPECT_EQ(compact(Frameset::style % Frameset::thestyle(U"s") << U"") +
                compact(Frameset::thetitle % Frameset::title(U"t") << U"") +
                compact(Frameset::thebase % Frameset::base(U"b")) +
                compact(Frameset::thecode % Frameset::code(U"c") << U"") +
                compact(Frameset::thelink(noHtml) % Frameset::link(U"l")),
            "<style style=\"s\"></style><title title=\"t\"></title><base base=\"b\" />"
            "<code code=\"c\"></code><link link=\"l\" />");
}

} // namespace

} // namespace VocabularyTest
