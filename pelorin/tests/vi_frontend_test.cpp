// Lines read by the front end with the edit mode set to vi: the vi keys, a
// vi state that starts afresh with each line, and the end of input.
#include <System/Console/Pelorin.hpp>

#include "FakeBackend.hpp"
#include "ViSession.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace ViFrontendTest {

namespace {

namespace P = System::Console::Pelorin;
using PelorinTest::FakeBackend;
using PelorinTest::PT::KeyInput;

TEST(ViFrontEnd, EachLineIsReadWithTheViKeysAndAFreshState) {
  FakeBackend fake;
  fake.term.events({KeyInput{ViSession::keys(U"abcd<esc>0x.<return>")},
                    // 'k' recalls "cd"; '.' repeats nothing in this request.
                    KeyInput{ViSession::keys(U"<esc>k.<return>")},
                    KeyInput{ViSession::keys(U"x<esc>0<ctrl-d>")},
                    KeyInput{ViSession::keys(U"<esc><ctrl-d>")}});
  P::Prefs::Prefs prefs = P::defaultPrefs;
  prefs.editMode = P::EditMode::Vi;
  P::runInputTBehaviorWithPrefs(fake.behavior(), prefs, P::defaultSettings,
                                [&](const P::InputT::InputT &in) {
                                  EXPECT_EQ(P::getInputLine(in, U"> "), Kiln::Text(U"cd"));
                                  EXPECT_EQ(P::getInputLine(in, U"> "), Kiln::Text(U"cd"));
                                  EXPECT_EQ(P::getInputLine(in, U"> "), Kiln::Text(U"x"));
                                  EXPECT_EQ(P::getInputLine(in, U"> "), std::nullopt);
                                });
}

} // namespace

} // namespace ViFrontendTest
