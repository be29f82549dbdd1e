// Documents built from the vocabulary and the building blocks, in every
// layout, checked by xmllint against the XHTML 1.0 DTDs (found offline
// through the system's XML catalog).
#include "Render.hpp"

#include <Text/XHtml.hpp>
#include <Text/XHtml/Frameset.hpp>
#include <Text/XHtml/Strict.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ValidityTest {

namespace {

using TagsmithTest::u8;

// The result of one xmllint run. The status is the exit status, or -1 when the run gave none: the
// temporary file failed, the command could not be started or it ended by a signal. The output
// holds both output streams, or the reason the file failed.
struct Lint {
  int status;
  std::string output;
};

// xmllint --noout --nonet --valid on the document.
Lint xmllint(const std::string &bytes) {
  // mkstemp replaces the X characters in place, so this must be a writable array, and afterwards
  // it holds the real file name used in the command and in unlink.
  char path[] = "/tmp/tagsmith-validity-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    return {-1, "cannot create a temporary file"};
  // A short write counts as a failure, since xmllint would otherwise judge a cut-off document and
  // report errors that the renderer did not make.
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  // The status starts at -1 and changes only once xmllint has exited, so no early failure can look
  // like a valid document.
  Lint result{-1, written ? "" : "cannot write the temporary file"};
  if (written) {
    // popen with "r" reads only standard output, and xmllint reports its errors on the other
    // stream, so the two are joined.
    const std::string command = std::string("xmllint --noout --nonet --valid ") + path + " 2>&1";
    if (FILE *p = popen(command.c_str(), "r")) {
      char buf[4096];
      // The output is read to its end before pclose, so a long report cannot block the child on a
      // full pipe. The buffer has no terminating NUL, which is why n is passed along.
      for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        result.output.append(buf, n);
      // pclose gives a wait status, not an exit code. Only a normal exit has a code to extract.
      const int rc = pclose(p);
      result.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
  }
  // Reached whether or not the write succeeded, so no file is left behind once mkstemp has made
  // one.
  unlink(path);
  return result;
}

// Valid means status 0 and no output at all, so a warning that leaves the status at 0 still fails
// the test. The document is printed along with the report so that xmllint's line numbers can be
// followed.
void expectValid(const std::string &document, const std::string &what) {
  const Lint l = xmllint(document);
  EXPECT_EQ(l.status, 0) << what << ":\n" << l.output << "\n" << document;
  EXPECT_EQ(l.output, "") << what;
}

// A document renderer of a flavour in one layout, as text and in UTF-8.
struct Renderers {
  // Names the layout in failure messages, as in "Strict compact".
  const char *layout;
  std::function<Kiln::Text(const Text::XHtml::Internals::Html &)> render;
  std::function<std::string(const Text::XHtml::Internals::Html &)> utf8;

  // The UTF-8 rendering, which must be the encoded text, is what is linted.
  void expectValid(const Text::XHtml::Internals::Html &h, const std::string &what) const {
    const std::string bytes = utf8(h);
    // EXPECT rather than ASSERT, so the bytes are still linted after a mismatch with the text
    // renderer.
    EXPECT_EQ(bytes, u8(render(h))) << what;
    // The qualified name is needed: inside this member a plain expectValid finds the member
    // itself, which takes an Html and not a string.
    ValidityTest::expectValid(bytes, what + " " + layout);
  }
};

// A Strict document that uses most of the Strict vocabulary.
Text::XHtml::Internals::Html strictVocabulary() {
  using namespace Text::XHtml::Strict;
  // In these expressions % binds tighter than +, and + tighter than <<, so an element that is
  // given content with << needs its own parentheses before it can be joined to its neighbours.
  // Passing noHtml turns a container such as thelink or script into a finished element without
  // content.
  const Html head =
      header << (thetitle << U"Strict \u00e9 sample") +
                    (meta % httpequiv(U"Content-Type") % content(U"text/html; charset=UTF-8")) +
                    (thebase % href(U"http://example.org/")) +
                    (thelink % rel(U"stylesheet") % thetype(U"text/css") % href(U"s.css")
                     << noHtml) +
                    (style % thetype(U"text/css") << U"p > b { color: red }") +
                    (script % thetype(U"text/javascript") << noHtml);
  // The DTD makes the label's for attribute a reference to an id, so the checkbox must keep the
  // identifier f1; its name alone would not do. The image points to the map m, which is placed in
  // the body below.
  const Html inlineRun =
      (anchor % href(U"a?b=1&c=2") % title(U"x") << U"link") + (bold << U"b") + (italics << U"i") +
      (emphasize << U"em") + (strong << U"s") + (thecode << U"c") +
      (abbr % title(U"abbr") << U"ab") + (acronym << U"ac") + (big << U"big") +
      (small << U"small") + (sub << U"1") + (sup << U"2") + (tt << U"tt") + (cite << U"c") +
      (define << U"d") + (keyboard << U"k") + (sample << U"s") + (variable << U"v") +
      (quote << U"q") + (thespan % theclass(U"c") % lang(U"en") << U"s") +
      (bdo % strAttr(U"dir", U"rtl") << U"b") + br +
      (image % src(U"i.png") % alt(U"pic") % width(U"10") % height(U"10") % usemap(U"#m")) +
      (ins << U"ins") + (del << U"del") + (label % thefor(U"f1") << U"F") +
      (input % thetype(U"checkbox") % name(U"f1") % identifier(U"f1") % checked % disabled);
  // The DTD fixes this order: caption, column groups, head, foot and then body. The foot therefore
  // comes before the body, although it is displayed last.
  const Html tableDemo =
      table % border(1) % cellpadding(2) % cellspacing(0) % rules(U"all") %
          strAttr(U"summary", U"demo")
      << (caption << U"Cap") + (colgroup << (col % width(U"20") << noHtml)) +
             (thead << (tr << (th % colspan(2) << U"Head"))) +
             (tfoot << (tr << (td % colspan(2) << U"Foot"))) +
             (tbody << (tr % valign(U"top")
                        << (td % align(U"left") % rowspan(1) << U"a") + (td << U"b")));
  // A Strict form may hold only block elements, so the controls sit inside a fieldset. The DTD
  // also requires action on the form, label on the optgroup, and rows and cols on the textarea.
  // select is qualified because the system has a function of that name.
  const Html formDemo =
      form % action(U"/go") % method(U"post") % enctype(U"multipart/form-data")
      << (fieldset << (legend << U"L") +
                          (Text::XHtml::Strict::select % name(U"s") % multiple % size(U"2")
                           << (optgroup % strAttr(U"label", U"g")
                               << (option % value(U"1") % selected << U"One") +
                                      (option % value(U"2") << U"Two"))) +
                          (textarea % name(U"t") % rows(U"2") % cols(U"20") << U"text") +
                          (button % thetype(U"submit") << U"Go") +
                          (input % thetype(U"text") % name(U"n") % maxlength(5) % value(U"v")));
  // The trailing underscore keeps the builder body usable, since a variable of that name would
  // hide it in its own initializer. The Strict body takes block elements only, so inline content
  // such as the run above goes into a paragraph, and the object and the map go into a div.
  const Html body_ =
      body << (h1 << U"One") + (h2 << U"Two") + (h3 << U"3") + (h4 << U"4") + (h5 << U"5") +
                  (h6 << U"6") + (thediv % identifier(U"main") << paragraph << inlineRun) +
                  (address << U"Somewhere") + (blockquote << paragraph << U"quoted") +
                  (pre << U"  pre\n  text") + (olist << (li << U"1") + (li << U"2")) +
                  (ulist << li << U"u") + (dlist << (dterm << U"t") + (ddef << U"d")) + hr +
                  tableDemo + formDemo + (noscript << paragraph << U"no script") +
                  thediv(
                      (object % thetype(U"image/png") % strAttr(U"data", U"o.png")
                       << (param % name(U"p") % value(U"v")) + (paragraph << U"fallback")),
                      (themap % identifier(U"m") % name(U"m")
                       << area % shape(U"rect") % coords(U"0,0,1,1") % href(U"#") % alt(U"a") +
                              (area % shape(U"rect") % coords(U"1,1,2,2") % nohref % alt(U"b"))));
  return head + body_;
}

// The same document type from the building blocks: a simple table, the
// lists, links, entities and every form widget.
Text::XHtml::Internals::Html strictBlocks() {
  using namespace Text::XHtml;
  namespace S = Text::XHtml::Strict;
  // The controls are inline, so they are wrapped in a paragraph to be allowed in a Strict form.
  // The & in the action must come out escaped, or the document would not even be well-formed.
  const Html form = gui(U"/submit?a=1&b=2")
                    << S::paragraph
                    << checkbox(U"c", U"1") + hidden(U"h", U"2") + radio(U"r", U"3") +
                           reset(U"rs", U"Reset") + submit(U"sb", U"Send") + password(U"pw") +
                           textfield(U"tf") + afile(U"af") + clickmap(U"cm") +
                           widget(U"text", U"", {S::value(U"anonymous")});
  // The second table row has one cell against three above it, so "wide" is stretched over three
  // columns.
  const Html content =
      simpleTable({S::border(1)}, {S::align(U"center")},
                  {{toHtml(U"a"), toHtml(U"b"), toHtml(U"c")}, {toHtml(U"wide")}}) +
      ordList(std::vector<Kiln::Text>{U"one", U"two"}) + unordList({S::bold << U"x"}) +
      defList(std::vector<std::pair<Kiln::Text, Kiln::Text>>{{U"term", U"definition"}}) +
      (p << hotlink(U"http://example.org/?q=a&b", toHtml(U"home")) % S::title(U"Home") + copyright +
                spaceHtml + bullet + primHtmlChar(U"amp") + linesToHtml({U"two words", U"x < y"})) +
      form;
  return S::header(S::thetitle << U"Blocks") + S::body(content);
}

Text::XHtml::Internals::Html transitionalVocabulary() {
  using namespace Text::XHtml::Transitional;
  // Uses elements and attributes that the Strict DTD lacks, such as center, font, applet and
  // bgcolor. link is qualified because unistd.h declares a function link, and the plain name would
  // be ambiguous with it.
  return header(thetitle << U"Transitional") +
         (body % bgcolor(white) % text(black) % Text::XHtml::Transitional::link(blue) %
              vlink(purple) % alink(red) % background(U"bg.png")
          << (center << paragraph
                     << (font % color(navy) % face(U"serif") % size(U"2") << U"f") +
                            (underline << U"u") + (strike << U"s") + (basefont % size(U"3")) +
                            (br % clear(U"all"))) +
                 (hr % noshade % width(U"50%")) + (olist % start(3) % compact << li << U"three") +
                 (themenu << li << U"m") + (dir << li << U"d") +
                 (table % bgcolor(silver) << tr << (td % nowrap % bgcolor(yellow) << U"t")) +
                 (paragraph << (image % src(U"i.png") % alt(U"i") % hspace(2) % vspace(2)) +
                                   (anchor % href(U"x.html") % target(U"_blank") << U"t")) +
                 (applet % code(U"A.class") % width(U"1") % height(U"1") << paragraph << U"a") +
                 (iframe % src(U"f.html") << U"inline frame") + isindex);
}

Text::XHtml::Internals::Html framesetVocabulary() {
  using namespace Text::XHtml::Frameset;
  // Builds one frame whose source and name are the same string. The closing noHtml finishes the
  // element so that panes can be joined with +.
  const auto pane = [](const char32_t *s) {
    return frame % src(s) % name(s) % frameborder(0) % marginheight(2) % marginwidth(2) %
               scrolling(U"no") % noresize
           << noHtml;
  };
  // The frameset takes the place of the body here, and the DTD wants a body inside noframes, so
  // the paragraph cannot stand there directly.
  return header(thetitle << U"Frames") +
         (frameset % cols(U"50%,50%")
          << pane(U"a.html") + pane(U"b.html") + (noframes << body << paragraph << U"No frames"));
}

// The three document renderers of a flavour, and their UTF-8 forms.
std::vector<Renderers> renderersOf(const Text::XHtml::Internals::DocumentRenderer &show,
                                   const Text::XHtml::Internals::DocumentRenderer &render,
                                   const Text::XHtml::Internals::DocumentRenderer &pretty,
                                   const Text::XHtml::Internals::Utf8DocumentRenderer &show8,
                                   const Text::XHtml::Internals::Utf8DocumentRenderer &render8,
                                   const Text::XHtml::Internals::Utf8DocumentRenderer &pretty8) {
  // Pairs each text renderer with the UTF-8 one of the same layout. The arguments are positional,
  // and a mixed-up pair would show as a byte mismatch in Renderers::expectValid.
  return {{"compact", show, show8}, {"indented", render, render8}, {"pretty", pretty, pretty8}};
}
namespace S = Text::XHtml::Strict;
namespace T = Text::XHtml::Transitional;
namespace F = Text::XHtml::Frameset;
const std::vector<Renderers> strictRenderers =
    renderersOf(S::showHtml, S::renderHtml, S::prettyHtml, S::showHtmlUtf8, S::renderHtmlUtf8,
                S::prettyHtmlUtf8);
const std::vector<Renderers> transitionalRenderers =
    renderersOf(T::showHtml, T::renderHtml, T::prettyHtml, T::showHtmlUtf8, T::renderHtmlUtf8,
                T::prettyHtmlUtf8);
const std::vector<Renderers> framesetRenderers =
    renderersOf(F::showHtml, F::renderHtml, F::prettyHtml, F::showHtmlUtf8, F::renderHtmlUtf8,
                F::prettyHtmlUtf8);

TEST(Validity, VocabularyDocumentsOfEveryFlavourAndLayout) {
  const auto strict = strictVocabulary();
  for (const Renderers &r : strictRenderers)
    r.expectValid(strict, "Strict");
  // This renderer takes a language as well and so does not fit the Renderers signature; the same
  // two checks are made by hand.
  const std::string withLanguage = S::renderHtmlWithLanguageUtf8(U"en", strict);
  EXPECT_EQ(withLanguage, u8(S::renderHtmlWithLanguage(U"en", strict)));
  expectValid(withLanguage, "Strict with a language");
  for (const Renderers &r : transitionalRenderers)
    r.expectValid(transitionalVocabulary(), "Transitional");
  for (const Renderers &r : framesetRenderers)
    r.expectValid(framesetVocabulary(), "Frameset");
}

TEST(Validity, BuildingBlocksInAStrictDocument) {
  const auto blocks = strictBlocks();
  for (const Renderers &r : strictRenderers)
    r.expectValid(blocks, "Strict blocks");
}

TEST(Validity, DebugViewInATransitionalDocument) {
  using namespace Text::XHtml;
  // The Strict sample is only the input of the debug view. The page that shows the view is linted
  // against the Transitional DTD.
  const Html sample = strictBlocks();
  const Html page = header(thetitle << U"Debug") + body(debugHtml(sample));
  for (const Renderers &r : transitionalRenderers)
    r.expectValid(page, "Transitional debug view");
}

// A menu puts a p inside each option, which the DTD does not allow.
TEST(Validity, MenuIsRejected) {
  using namespace Text::XHtml;
  const Html page =
      header(thetitle << U"Menu") + body(gui(U"/m") << paragraph << menu(U"m", {toHtml(U"a")}));
  // xmllint is called directly because expectValid would report the very failure that is wanted
  // here.
  const Lint l = xmllint(Text::XHtml::Strict::showHtmlUtf8(page));
  // A run that never happened also has a non-zero status, -1 here or 127 from a shell that finds
  // no xmllint. The next check therefore looks for the offending element in the report.
  EXPECT_NE(l.status, 0) << l.output;
  EXPECT_NE(l.output.find("option"), std::string::npos) << l.output;
  // Without the menu the same page is valid.
  expectValid(Text::XHtml::Strict::showHtmlUtf8(header(thetitle << U"Menu") +
                                                body(gui(U"/m") << paragraph << U"a")),
              "the page without the menu");
}

} // namespace

} // namespace ValidityTest
