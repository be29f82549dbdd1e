// Views: read-only access to the copies in a region.
//
// Copying a value of type T into a region gives a Ref<T>; *ref is the view
// View<T> of the copy, which reads the region in place:
//
//   T                               View<T>
//   arithmetic types, enumerations  T itself (a copy of the stored value)
//   Kiln::Unit                      Kiln::Unit
//   Kiln::Text                      Kiln::TextView
//   std::string                     std::string_view
//   std::vector<A>                  ArrayView<A>
//   Kiln::List<A>                   ListView<A>
//   std::optional<A>                Ref<A> (null when empty)
//   std::shared_ptr<const A>        Ref<A> (null when null)
//   Kiln::Lazy<A>                   Ref<A>
//   std::pair<A, B>, std::tuple<..> TupleView<A, B, ...> (get<I>, first, second)
//   a described record R            RecordView<R> (get<&R::member>, field<I>)
//
// Views point into the region without owning it: like a std::string_view,
// a view is valid while the region lives, that is while a Compact handle of
// it (or something keeping one) does. Every view of a region copy also has
// address(), the address of what it reads, which inCompact and isCompact
// test.
#pragma once

#include <Kiln/Compact/Region.hpp>
#include <Kiln/Text.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

// The message of a type without a region form.
#define KILN_COMPACT_DETAIL_NO_FORM                                                                \
  "this type has no region form: mutable cells, functions and raw pointers cannot be copied "      \
  "into a compact region (see Kiln/Compact/Pack.hpp)"

namespace Kiln::Compact {

// The region form of T; specialised for every type that can be copied into a
// region (Pack.hpp). A type without a specialisation has no region form.
template <class T> struct Pack;

// The description of a user record, written by KILN_COMPACT_RECORD (Pack.hpp).
template <class R> struct Record;

template <class T>
concept Packable = requires {
  typename Pack<T>::View;
};

template <class T> using View = typename Pack<T>::View;

// One described member of a record.
template <class C, class M> struct Field {
  using Type = std::remove_cv_t<M>;
  const char *name;
  M C::*member;
};
template <class C, class M> constexpr Field<C, M> field(const char *name, M C::*member) {
  return {name, member};
}

namespace detail {

// The inline form of a type inside an object: pointer words and plain bytes
// (aligned to rawAlign, at most 8).
struct Shape {
  std::uint32_t ptrWords;
  std::uint32_t rawBytes;
  std::uint32_t rawAlign;
};

constexpr std::uint32_t alignUp(std::uint32_t n, std::uint32_t a) noexcept {
  return (n + a - 1) / a * a;
}

// The inline form of several types one after another: all their pointer
// words first, then all their plain data, each part at its offset.
template <class... Ts> struct Composite {
  static_assert((Packable<Ts> && ...), KILN_COMPACT_DETAIL_NO_FORM);
  static constexpr std::size_t count = sizeof...(Ts);
  struct Layout {
    std::array<std::uint32_t, count> ptrOffset{};
    std::array<std::uint32_t, count> rawOffset{};
    Shape shape{0, 0, 1};
  };
  static constexpr Layout layout = [] {
    Layout l;
    std::uint32_t p = 0;
    std::uint32_t r = 0;
    std::uint32_t a = 1;
    [[maybe_unused]] std::size_t i = 0;
    (
        [&] {
          constexpr Shape s = Pack<Ts>::shape;
          l.ptrOffset[i] = p;
          p += s.ptrWords;
          r = alignUp(r, s.rawAlign);
          l.rawOffset[i] = r;
          r += s.rawBytes;
          a = std::max(a, s.rawAlign);
          ++i;
        }(),
        ...);
    l.shape = Shape{p, r, a};
    return l;
  }();
  template <std::size_t I> using Type = std::tuple_element_t<I, std::tuple<Ts...>>;
};

template <class R, class Fields = std::remove_cvref_t<decltype(Record<R>::fields)>>
struct RecordComposite;
template <class R, class... Fs> struct RecordComposite<R, std::tuple<Fs...>> {
  using type = Composite<typename Fs::Type...>;
};

template <class V> struct Arrow {
  V value;
  const V *operator->() const noexcept { return &value; }
};

template <class T> constexpr std::uint32_t rawStride() {
  return alignUp(Pack<T>::shape.rawBytes, Pack<T>::shape.rawAlign);
}

// The view of the T stored at the given areas.
template <class T> View<T> viewAt(const std::uint64_t *ptrs, const std::byte *raw) {
  return Pack<T>::view(ptrs, raw);
}

template <class T> std::uint64_t loadWord(const T *p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

struct ViewAccess;

// An input iterator over the views at successive positions of a stored
// sequence (Position: current(), next() and ==).
template <class V, class Position> class ViewIterator {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = V;
  using difference_type = std::ptrdiff_t;
  using reference = V;
  ViewIterator() = default;
  explicit ViewIterator(Position p) : p_(p) {}
  V operator*() const { return p_.current(); }
  ViewIterator &operator++() {
    p_.next();
    return *this;
  }
  ViewIterator operator++(int) {
    ViewIterator old = *this;
    p_.next();
    return old;
  }
  friend bool operator==(const ViewIterator &a, const ViewIterator &b) { return a.p_ == b.p_; }

private:
  Position p_;
};

} // namespace detail

// A reference to a T stored in a region (a Box object), or null.
template <class T> class Ref {
public:
  Ref() noexcept = default;
  explicit operator bool() const noexcept { return obj_ != nullptr; }
  // Precondition: not null.
  View<T> operator*() const {
    const std::uint64_t *ptrs = detail::pointerArea(obj_);
    return detail::viewAt<T>(ptrs,
                             reinterpret_cast<const std::byte *>(ptrs + Pack<T>::shape.ptrWords));
  }
  detail::Arrow<View<T>> operator->() const { return {**this}; }
  const void *address() const noexcept { return obj_; }
  // Two references are equal when they refer to the same object.
  friend bool operator==(const Ref &, const Ref &) = default;

private:
  friend struct detail::ViewAccess;
  explicit Ref(const detail::ObjectHeader *h) noexcept : obj_(h) {}
  const detail::ObjectHeader *obj_ = nullptr;
};

// The elements of a stored std::vector.
template <class T> class ArrayView {
public:
  std::size_t size() const noexcept {
    return static_cast<std::size_t>(detail::loadWord(detail::rawArea(obj_)));
  }
  bool empty() const noexcept { return size() == 0; }
  // Precondition: i < size().
  View<T> operator[](std::size_t i) const {
    return detail::viewAt<T>(detail::pointerArea(obj_) + i * Pack<T>::shape.ptrWords,
                             detail::rawArea(obj_) + 8 + i * detail::rawStride<T>());
  }
  View<T> front() const { return (*this)[0]; }
  View<T> back() const { return (*this)[size() - 1]; }
  const void *address() const noexcept { return obj_; }

  struct Position {
    const ArrayView *array = nullptr;
    std::size_t i = 0;
    View<T> current() const { return (*array)[i]; }
    void next() { ++i; }
    friend bool operator==(const Position &x, const Position &y) { return x.i == y.i; }
  };
  using iterator = detail::ViewIterator<View<T>, Position>;
  iterator begin() const { return iterator(Position{this, 0}); }
  iterator end() const { return iterator(Position{this, size()}); }

private:
  friend struct detail::ViewAccess;
  explicit ArrayView(const detail::ObjectHeader *h) noexcept : obj_(h) {}
  const detail::ObjectHeader *obj_;
};

// A stored Kiln::List: a chain of cells, shared where the copy shared them.
template <class T> class ListView {
public:
  ListView() noexcept = default;
  bool empty() const noexcept { return cell_ == nullptr; }
  // Precondition: not empty.
  View<T> head() const {
    const std::uint64_t *ptrs = detail::pointerArea(cell_);
    return detail::viewAt<T>(
        ptrs + 1, reinterpret_cast<const std::byte *>(ptrs + 1 + Pack<T>::shape.ptrWords));
  }
  // Precondition: not empty.
  ListView tail() const { return ListView(detail::objectAt(detail::pointerArea(cell_)[0])); }
  // Number of cells (walks the list).
  std::size_t size() const noexcept {
    std::size_t n = 0;
    for (ListView l = *this; !l.empty(); l = l.tail())
      ++n;
    return n;
  }
  // The first cell's address (null for the empty list).
  const void *address() const noexcept { return cell_; }
  // True when both are the same cells (not merely equal elements).
  bool sharesWith(const ListView &other) const noexcept { return cell_ == other.cell_; }

  struct Position {
    ListView list;
    View<T> current() const { return list.head(); }
    void next() { list = list.tail(); }
    friend bool operator==(const Position &x, const Position &y) {
      return x.list.sharesWith(y.list);
    }
  };
  using iterator = detail::ViewIterator<View<T>, Position>;
  iterator begin() const { return iterator(Position{*this}); }
  iterator end() const { return iterator(Position{ListView()}); }

private:
  friend struct detail::ViewAccess;
  explicit ListView(const detail::ObjectHeader *h) noexcept : cell_(h) {}
  const detail::ObjectHeader *cell_ = nullptr;
};

namespace detail {
// The parts of a stored pair, tuple or record, laid out as Layout says.
template <class Layout> class PartsView {
public:
  // Where the stored parts start (pointer words, else plain data).
  const void *address() const noexcept {
    return Layout::layout.shape.ptrWords > 0 ? static_cast<const void *>(ptrs_) : raw_;
  }

protected:
  PartsView(const std::uint64_t *ptrs, const std::byte *raw) noexcept : ptrs_(ptrs), raw_(raw) {}
  template <std::size_t I> View<typename Layout::template Type<I>> part() const {
    return viewAt<typename Layout::template Type<I>>(ptrs_ + Layout::layout.ptrOffset[I],
                                                     raw_ + Layout::layout.rawOffset[I]);
  }

private:
  const std::uint64_t *ptrs_;
  const std::byte *raw_;
};
} // namespace detail

// A stored std::pair or std::tuple.
template <class... Ts> class TupleView : public detail::PartsView<detail::Composite<Ts...>> {
  using Base = detail::PartsView<detail::Composite<Ts...>>;

public:
  template <std::size_t I> auto get() const { return Base::template part<I>(); }
  auto first() const requires(sizeof...(Ts) == 2) { return get<0>(); }
  auto second() const requires(sizeof...(Ts) == 2) { return get<1>(); }

private:
  friend struct detail::ViewAccess;
  using Base::Base;
};

template <std::size_t I, class... Ts> auto get(const TupleView<Ts...> &t) {
  return t.template get<I>();
}

// A stored record, described by KILN_COMPACT_RECORD.
template <class R>
class RecordView : public detail::PartsView<typename detail::RecordComposite<R>::type> {
  using Base = detail::PartsView<typename detail::RecordComposite<R>::type>;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  template <auto Member> static constexpr std::size_t indexOf() {
    constexpr auto &fields = Record<R>::fields;
    std::size_t found = npos;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if constexpr (std::is_same_v<decltype(std::get<I>(fields).member),
                                         std::remove_const_t<decltype(Member)>>)
              if (std::get<I>(fields).member == Member)
                found = I;
          }(),
          ...);
    }
    (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>>{});
    return found;
  }

public:
  // The view of the described member, e.g. person.get<&Person::name>().
  template <auto Member> auto get() const {
    constexpr std::size_t i = indexOf<Member>();
    static_assert(i != npos, "the member is not described by KILN_COMPACT_RECORD");
    return field<i>();
  }
  // The view of the I-th described member.
  template <std::size_t I> auto field() const { return Base::template part<I>(); }

private:
  friend struct detail::ViewAccess;
  using Base::Base;
};

namespace detail {
struct ViewAccess {
  template <class T> static Ref<T> ref(const ObjectHeader *h) noexcept { return Ref<T>(h); }
  template <class T> static ArrayView<T> array(const ObjectHeader *h) noexcept {
    return ArrayView<T>(h);
  }
  template <class T> static ListView<T> list(const ObjectHeader *h) noexcept {
    return ListView<T>(h);
  }
  template <class V> static V inlineView(const std::uint64_t *ptrs, const std::byte *raw) noexcept {
    return V(ptrs, raw);
  }
};
} // namespace detail

} // namespace Kiln::Compact
