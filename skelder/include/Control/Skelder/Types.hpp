// Standard types that C++ lacks, as plain aggregates, so that their
// instances exist. Fields that a program may want to leave unevaluated are
// Kiln::Lazy or Kiln::LazyList where the type is not a template; a template
// takes whatever its parameter is (Identity<Kiln::Lazy<int>>, ...).
#pragma once

#include <Kiln/Lazy.hpp>
#include <Kiln/List.hpp>
#include <Kiln/Text.hpp>

#include <optional>
#include <variant>
#include <vector>

namespace Control::Skelder {

// Wrappers of one value.
template <class A> struct Identity { A runIdentity; };
template <class A> struct Down { A getDown; };
template <class A> struct Dual { A getDual; };
template <class A> struct Sum { A getSum; };
template <class A> struct Product { A getProduct; };
template <class A> struct Min { A getMin; };
template <class A> struct Max { A getMax; };
// The first or last of a non-empty sequence: wraps a value.
template <class A> struct First { A getFirst; };
template <class A> struct Last { A getLast; };
// The first or last present value, if any: wraps an optional value.
template <class A> struct OptionalFirst { std::optional<A> getFirst; };
template <class A> struct OptionalLast { std::optional<A> getLast; };
template <class A> struct WrappedMonoid { A unwrapMonoid; };
struct All {
  bool getAll;
};
struct Any {
  bool getAny;
};

// A value of A that stands for a B.
template <class A, class B> struct Const { A getConst; };
// F applied to G applied to A (F, G: constructor tags).
template <class F, class G, class A> struct Compose {
  using Inner = typename F::template Apply<typename G::template Apply<A>>;
  Inner getCompose;
};
// The sum and the product of two functors at A.
template <class F, class G, class A> struct FunctorSum {
  std::variant<typename F::template Apply<A>, typename G::template Apply<A>>
      alternative; // InL, InR
};
template <class F, class G, class A> struct FunctorProduct {
  typename F::template Apply<A> first;
  typename G::template Apply<A> second;
};

// A value tagged with a key (ordering looks at the key only).
template <class A, class B> struct Arg {
  A argKey;
  B argValue;
};

// A list that is zipped rather than combined; often infinite.
template <class A> struct ZipList { Kiln::LazyList<A> getZipList; };
template <class A> struct NonEmpty {
  A head;
  Kiln::List<A> tail;
};

template <class A> struct Ratio {
  A numerator;
  A denominator;
};

// An immutable array: its bounds and the elements it stores, by position.
// The element count is the number stored, whatever the bounds say.
template <class I, class E> struct Array {
  I lowerBound;
  I upperBound;
  std::vector<E> elements;
};

template <class A> struct Proxy {};

// A type without values.
struct Void {
  Void() = delete;
  Void(const Void &) = default;
};

struct ExitSuccess {};
struct ExitFailure {
  Kiln::Lazy<int> code;
};
struct ExitCode {
  std::variant<ExitSuccess, ExitFailure> alternative;
};

struct Version {
  Kiln::LazyList<int> versionBranch;
  Kiln::LazyList<Kiln::Text> versionTags;
};

struct SrcLoc {
  Kiln::Lazy<Kiln::Text> srcLocPackage;
  Kiln::Lazy<Kiln::Text> srcLocModule;
  Kiln::Lazy<Kiln::Text> srcLocFile;
  Kiln::Lazy<int> srcLocStartLine;
  Kiln::Lazy<int> srcLocStartCol;
  Kiln::Lazy<int> srcLocEndLine;
  Kiln::Lazy<int> srcLocEndCol;
};

// A chain of call sites, newest first; a frozen stack takes no more pushes.
struct CallStack;
struct EmptyCallStack {};
struct PushCallStack {
  Kiln::Lazy<Kiln::Text> function;
  SrcLoc location;
  Kiln::Lazy<CallStack> rest;
};
struct FreezeCallStack {
  Kiln::Lazy<CallStack> frozen;
};
struct CallStack {
  std::variant<EmptyCallStack, PushCallStack, FreezeCallStack> entry;
};

} // namespace Control::Skelder
