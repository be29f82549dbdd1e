// A line of 100,000 graphemes is built, walked, shown, compared and
// destroyed on a thread with a small stack: no operation may recurse once
// per grapheme.
#include <System/Console/Pelorin/LineState.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <pthread.h>

namespace LonglineTest {

using namespace System::Console::Pelorin::LineState;

namespace {

void runOnSmallStack(const std::function<void()> &body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto *fn = new std::function<void()>(body);
  const auto trampoline = [](void *p) -> void * {
    auto *f = static_cast<std::function<void()> *>(p);
    (*f)();
    delete f;
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, fn), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(LongLine, HundredThousandGraphemesOnASmallStack) {
  runOnSmallStack([] {
    constexpr std::size_t n = 100000;
    InsertMode s = emptyIM;
    for (std::size_t i = 0; i < n; ++i)
      s = insertChar(i % 7 == 0 ? char32_t(0x0301) : char32_t(U'a' + i % 26), s);
    const InsertMode atEnd = s;
    s = moveToStart(s);
    EXPECT_EQ(lengthToEnd(s), lengthToEnd(moveToStart(atEnd)));
    const InsertMode again = moveToEnd(s);
    EXPECT_TRUE(again == atEnd);
    EXPECT_FALSE(s == atEnd);
    const Kiln::Text text = toResult(s);
    // The first character is a mark with nothing before it: dropped.
    EXPECT_EQ(text.size(), n - 1);
    EXPECT_EQ(graphemesToString(stringToGraphemes(text)), text);
    const CommandMode c = moveToStart(enterCommandMode(atEnd));
    EXPECT_EQ(toResult(c), text);
    EXPECT_EQ(Kiln::show(s).size(), Kiln::show(again).size());
    EXPECT_EQ(beforeCursor(Prefix{}, atEnd).size(), lengthToEnd(s));
    const InsertMode pasted = insertGraphemes(listSave(atEnd), atEnd);
    EXPECT_EQ(toResult(pasted).size(), 2 * (n - 1));
  });
}

} // namespace

} // namespace LonglineTest
