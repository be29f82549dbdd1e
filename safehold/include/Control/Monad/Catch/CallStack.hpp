// The call-site record: a persistent list of frames, newest first, each the
// name of a called operation and the source location of the call. A frozen
// record takes no further frames. It serves diagnostics only.
#pragma once

#include "safehold_export.h"

#include <Control/Monad/Catch/SourceLocation.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Control::Monad::Catch {

struct Frame {
  const char *name; // the operation that was called
  SourceLocation location;
};

class SAFEHOLD_EXPORT CallStack {
public:
  // The empty record.
  CallStack() = default;

  // The record of a call of `name` at `loc` from code that has no record of
  // its own: one frame.
  static CallStack at(const char *name, SourceLocation loc = SourceLocation::current()) {
    CallStack cs;
    cs.head_ = Frame{name, loc};
    return cs;
  }

  // This record with one frame pushed; a frozen record is returned unchanged.
  CallStack push(const char *name, SourceLocation loc = SourceLocation::current()) const {
    if (frozen_)
      return *this;
    CallStack cs;
    cs.head_ = Frame{name, loc};
    cs.rest_ = head_ ? std::make_shared<const Node>(Node{*head_, rest_}) : rest_;
    return cs;
  }

  // The same frames, frozen: no operation adds to it any more.
  CallStack freeze() const {
    CallStack cs = *this;
    cs.frozen_ = true;
    return cs;
  }

  bool frozen() const noexcept { return frozen_; }
  bool empty() const noexcept { return !head_; }
  std::size_t size() const noexcept;
  // The frames, newest first.
  std::vector<Frame> frames() const;
  // One line per frame: "name, called at file:line:column".
  std::string prettyCallStack() const;

private:
  struct Node {
    Frame frame;
    std::shared_ptr<const Node> next;
  };
  std::optional<Frame> head_;
  std::shared_ptr<const Node> rest_;
  bool frozen_ = false;
};

} // namespace Control::Monad::Catch
