// Region forms: how each type that can be copied into a region is stored.
//
// Pack<T> is specialised for
//   - arithmetic types and enumerations of at most 8 bytes, Kiln::Unit
//     (stored in place);
//   - Kiln::Text, std::string, std::vector<A>, Kiln::List<A> (objects of
//     their own, pointed to from where the value stands);
//   - std::optional<A>, std::shared_ptr<const A> and Kiln::Lazy<A> (a
//     pointer to a Box of A, 0 for an empty optional or a null shared_ptr);
//   - std::pair, std::tuple and described records (their parts in place).
// std::shared_ptr<const A>, Kiln::Lazy<A> and the cells of a Kiln::List are
// what copying with sharing shares: reached twice, they are copied once. A
// Kiln::Lazy that is not evaluated cannot be copied: the copy raises. Mutable
// cells (IORef, MVar, std::shared_ptr to non-const), functions and raw
// pointers have no region form: copying them does not compile.
//
// A user record is described once, at global scope, by its members (those
// left out are not copied):
//
//   struct Person {
//     Kiln::Text name;
//     int age;
//     std::vector<std::shared_ptr<const Person>> friends;
//   };
//   KILN_COMPACT_RECORD(Person, name, age, friends);
//
// The type's name as the macro is given it, its members' names and their
// types make up its description, which the import checks: programs that
// exchange regions describe their records alike.
//
// Each specialisation gives the inline form (shape), the view type, a name
// (which never looks through a pointer, so recursive types have one), a
// description (the layout, for the type's fingerprint), the types of its
// pointer words (slots), and write and view.
#pragma once

#include <Kiln/Compact/Region.hpp>
#include <Kiln/Compact/View.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/Lazy.hpp>
#include <Kiln/List.hpp>
#include <Kiln/Text.hpp>
#include <Kiln/Unit.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kiln::Compact {

namespace detail {

template <class T> std::string nameOf() {
  std::string s;
  Pack<T>::name(s);
  return s;
}

// The object types (one per type, made on first use).
template <class T> const ObjectType &boxType();
template <class T> const ObjectType &arrayType();
template <class T> const ObjectType &listCellType();

template <class T>
ObjectType makeObjectType(ObjectKind kind, const char *kindName, std::uint32_t linkWords,
                          CopyFunction copy) {
  static_assert(Packable<T>, KILN_COMPACT_DETAIL_NO_FORM);
  constexpr Shape s = Pack<T>::shape;
  ObjectType t{kind, 0, linkWords + s.ptrWords, s.rawBytes, rawStride<T>(), {}, {}, copy};
  t.slots.resize(t.ptrWords);
  if (linkWords == 1)
    t.slots[0] = SlotType{&listCellType<T>, true, true};
  Pack<T>::slots(t.slots.data() + linkWords);
  std::string description = "kilnpack ";
  description += kindName;
  description += ' ';
  Pack<T>::describe(description);
  t.fingerprint = fingerprintOf(description);
  t.name = kindName;
  t.name += ' ';
  Pack<T>::name(t.name);
  return t;
}

// The word count of count things of size each, if it fits a header field.
inline std::uint64_t checkedWords(std::uint64_t count, std::uint64_t sizeEach, bool bytes) {
  if (sizeEach != 0 && count > UINT32_MAX * std::uint64_t{8} / sizeEach)
    throwTooLarge();
  return bytes ? wordsFor(count * sizeEach) : count * sizeEach;
}

template <class T> const ObjectHeader *copyBox(const void *source, Copier &c, const void *key) {
  constexpr Shape s = Pack<T>::shape;
  const NewObject o = c.allocate(boxType<T>(), s.ptrWords, wordsFor(s.rawBytes), key);
  Pack<T>::write(*static_cast<const T *>(source), o.ptrs, o.raw, c);
  return o.header;
}

template <class T> const ObjectHeader *copyArray(const void *source, Copier &c, const void *) {
  const auto &v = *static_cast<const std::vector<T> *>(source);
  constexpr Shape s = Pack<T>::shape;
  constexpr std::uint32_t stride = rawStride<T>();
  const std::uint64_t n = v.size();
  const NewObject o = c.allocate(arrayType<T>(), checkedWords(n, s.ptrWords, false),
                                 1 + checkedWords(n, stride, true), nullptr);
  std::memcpy(o.raw, &n, sizeof n);
  if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && stride == sizeof(T)) {
    if (n != 0)
      std::memcpy(o.raw + 8, v.data(), n * sizeof(T));
  } else {
    for (std::size_t i = 0; i < n; ++i)
      Pack<T>::write(v[i], o.ptrs + i * s.ptrWords, o.raw + 8 + i * stride, c);
  }
  return o.header;
}

// Copies the cells of a non-empty list in one loop, each cell linked from
// the one before; with sharing, the copy stops at the first cell already
// copied and links to it.
template <class T> const ObjectHeader *copyList(const void *source, Copier &c, const void *) {
  const auto &xs = *static_cast<const Kiln::List<T> *>(source);
  const ObjectType &type = listCellType<T>();
  constexpr Shape s = Pack<T>::shape;
  const ObjectHeader *first = nullptr;
  std::uint64_t *link = nullptr;
  for (const T &x : xs) {
    if (link != nullptr) {
      if (const ObjectHeader *copied = c.find(&x, type)) {
        *link = addressOf(copied);
        break;
      }
    }
    const NewObject o = c.allocate(type, 1 + s.ptrWords, wordsFor(s.rawBytes), &x);
    Pack<T>::write(x, o.ptrs + 1, o.raw, c);
    if (link != nullptr)
      *link = addressOf(o.header);
    else
      first = o.header;
    link = o.ptrs;
  }
  return first;
}

template <class T> const ObjectType &boxType() {
  static const ObjectType t = makeObjectType<T>(ObjectKind::Box, "box", 0, &copyBox<T>);
  return t;
}
template <class T> const ObjectType &arrayType() {
  static const ObjectType t = makeObjectType<T>(ObjectKind::Array, "array", 0, &copyArray<T>);
  return t;
}
template <class T> const ObjectType &listCellType() {
  static const ObjectType t = makeObjectType<T>(ObjectKind::ListCell, "list", 1, &copyList<T>);
  return t;
}

template <class T> constexpr const char *scalarName() {
  if constexpr (std::is_same_v<T, bool>)
    return "bool";
  else if constexpr (std::is_same_v<T, char>)
    return "char";
  else if constexpr (std::is_same_v<T, char8_t>)
    return "char8";
  else if constexpr (std::is_same_v<T, char16_t>)
    return "char16";
  else if constexpr (std::is_same_v<T, char32_t>)
    return "char32";
  else if constexpr (std::is_same_v<T, wchar_t>)
    return "wchar";
  else if constexpr (std::is_floating_point_v<T>)
    return sizeof(T) == 4 ? "float" : "double";
  else if constexpr (std::is_enum_v<T>)
    return std::is_signed_v<std::underlying_type_t<T>> ? "enum-int" : "enum-word";
  else
    return std::is_signed_v<T> ? "int" : "word";
}

template <class T>
concept Scalar = (std::is_arithmetic_v<T> || std::is_enum_v<T>)&&sizeof(T) <= 8 &&
                 !std::is_const_v<T> && !std::is_volatile_v<T>;

// A pointer word to an object of the target type.
template <class Target> struct PointerForm {
  static constexpr Shape shape{1, 0, 1};
  static void slotTo(SlotType *out, bool nullable, bool shared) {
    out[0] = SlotType{&Target::get, nullable, shared};
  }
};

template <class T> struct BoxOf {
  static const ObjectType &get() { return boxType<T>(); }
};
template <class T> struct ArrayOf {
  static const ObjectType &get() { return arrayType<T>(); }
};
template <class T> struct ListOf {
  static const ObjectType &get() { return listCellType<T>(); }
};

// The parts of a pair or tuple: write and list the slots of each in turn.
template <class L, class... Ts> struct Parts {
  template <std::size_t... I, class... Vs>
  static void write(std::index_sequence<I...>, [[maybe_unused]] std::uint64_t *ptrs,
                    [[maybe_unused]] std::byte *raw, [[maybe_unused]] Copier &c, const Vs &...vs) {
    (Pack<Ts>::write(vs, ptrs + L::layout.ptrOffset[I], raw + L::layout.rawOffset[I], c), ...);
  }
  template <std::size_t... I>
  static void slots(std::index_sequence<I...>, [[maybe_unused]] SlotType *out) {
    (Pack<Ts>::slots(out + L::layout.ptrOffset[I]), ...);
  }
};

template <class T> void appendNames(std::string &out) {
  Pack<T>::name(out);
}

// "word<name,...>" of the types.
template <class... Ts> void appendApplied(std::string &out, const char *word) {
  out += word;
  out += '<';
  bool first = true;
  ((out += first ? "" : ",", first = false, appendNames<Ts>(out)), ...);
  out += '>';
}

} // namespace detail

template <detail::Scalar T> struct Pack<T> {
  static constexpr detail::Shape shape{0, sizeof(T), alignof(T)};
  using View = T;
  static void name(std::string &out) {
    out += detail::scalarName<T>();
    out += std::to_string(sizeof(T) * 8);
  }
  static void describe(std::string &out) { name(out); }
  static void slots(detail::SlotType *) {}
  static void write(const T &v, std::uint64_t *, std::byte *raw, detail::Copier &) {
    std::memcpy(raw, &v, sizeof v);
  }
  static T view(const std::uint64_t *, const std::byte *raw) noexcept {
    if constexpr (std::is_same_v<T, bool>) {
      return std::to_integer<unsigned>(*raw) != 0; // any byte reads as a bool
    } else {
      T v;
      std::memcpy(&v, raw, sizeof v);
      return v;
    }
  }
};

template <> struct Pack<Kiln::Unit> {
  static constexpr detail::Shape shape{0, 0, 1};
  using View = Kiln::Unit;
  static void name(std::string &out) { out += "unit"; }
  static void describe(std::string &out) { name(out); }
  static void slots(detail::SlotType *) {}
  static void write(const Kiln::Unit &, std::uint64_t *, std::byte *, detail::Copier &) {}
  static Kiln::Unit view(const std::uint64_t *, const std::byte *) noexcept { return {}; }
};

namespace detail {
// Kiln::Text and std::string: a pointer to an object of their characters.
template <class S> struct CharactersForm {
  using Char = typename S::value_type;
  static constexpr bool isText = std::is_same_v<S, Kiln::Text>;
  static constexpr Shape shape{1, 0, 1};
  using View = std::basic_string_view<Char>;
  static const ObjectType &type() { return isText ? textType() : bytesType(); }
  static void name(std::string &out) { out += isText ? "text" : "bytes"; }
  static void describe(std::string &out) {
    out += "->";
    name(out);
  }
  static void slots(SlotType *out) { out[0] = {&type, false, false}; }
  static void write(const S &v, std::uint64_t *ptrs, std::byte *, Copier &c) {
    c.refer(ptrs, &v, type(), nullptr);
  }
  static View view(const std::uint64_t *ptrs, const std::byte *) noexcept {
    const std::byte *raw = rawArea(objectAt(ptrs[0]));
    return View(reinterpret_cast<const Char *>(raw + 8), static_cast<std::size_t>(loadWord(raw)));
  }
};
} // namespace detail

template <> struct Pack<Kiln::Text> : detail::CharactersForm<Kiln::Text> {};
template <> struct Pack<std::string> : detail::CharactersForm<std::string> {};

template <class T> struct Pack<std::vector<T>> : detail::PointerForm<detail::ArrayOf<T>> {
  using View = ArrayView<T>;
  static void name(std::string &out) { detail::appendApplied<T>(out, "vector"); }
  static void describe(std::string &out) {
    out += "->array ";
    detail::appendNames<T>(out);
  }
  static void slots(detail::SlotType *out) { Pack::slotTo(out, false, false); }
  static void write(const std::vector<T> &v, std::uint64_t *ptrs, std::byte *, detail::Copier &c) {
    static_assert(Packable<T>, KILN_COMPACT_DETAIL_NO_FORM);
    c.refer(ptrs, &v, detail::arrayType<T>(), nullptr);
  }
  static View view(const std::uint64_t *ptrs, const std::byte *) noexcept {
    return detail::ViewAccess::array<T>(detail::objectAt(ptrs[0]));
  }
};

template <class T> struct Pack<Kiln::List<T>> : detail::PointerForm<detail::ListOf<T>> {
  using View = ListView<T>;
  static void name(std::string &out) { detail::appendApplied<T>(out, "list"); }
  static void describe(std::string &out) {
    out += "->list ";
    detail::appendNames<T>(out);
    out += '?';
  }
  static void slots(detail::SlotType *out) { Pack::slotTo(out, true, true); }
  static void write(const Kiln::List<T> &v, std::uint64_t *ptrs, std::byte *, detail::Copier &c) {
    static_assert(Packable<T>, KILN_COMPACT_DETAIL_NO_FORM);
    if (v.empty())
      ptrs[0] = 0;
    else
      c.refer(ptrs, &v, detail::listCellType<T>(), &v.head());
  }
  static View view(const std::uint64_t *ptrs, const std::byte *) noexcept {
    return detail::ViewAccess::list<T>(detail::objectAt(ptrs[0]));
  }
};

// The three forms that point to a Box of A.
namespace detail {
template <class A, bool Nullable, bool Shared> struct BoxPointer : PointerForm<BoxOf<A>> {
  using View = Ref<A>;
  static void describe(std::string &out) {
    out += "->box ";
    appendNames<A>(out);
    if (Nullable)
      out += '?';
    if (Shared)
      out += '*';
  }
  static void slots(SlotType *out) { BoxPointer::slotTo(out, Nullable, Shared); }
  // Points ptrs[0] at the copy of x (null: 0).
  static void refer(const A *x, std::uint64_t *ptrs, Copier &c, const void *key) {
    static_assert(Packable<A>, KILN_COMPACT_DETAIL_NO_FORM);
    if (x == nullptr)
      ptrs[0] = 0;
    else
      c.refer(ptrs, x, boxType<A>(), key);
  }
  static View view(const std::uint64_t *ptrs, const std::byte *) noexcept {
    return ViewAccess::ref<A>(objectAt(ptrs[0]));
  }
};
} // namespace detail

template <class T> struct Pack<std::optional<T>> : detail::BoxPointer<T, true, false> {
  static void name(std::string &out) { detail::appendApplied<T>(out, "optional"); }
  static void write(const std::optional<T> &v, std::uint64_t *ptrs, std::byte *,
                    detail::Copier &c) {
    Pack::refer(v ? &*v : nullptr, ptrs, c, nullptr);
  }
};

template <class T> struct Pack<std::shared_ptr<const T>> : detail::BoxPointer<T, true, true> {
  static void name(std::string &out) { detail::appendApplied<T>(out, "shared"); }
  static void write(const std::shared_ptr<const T> &v, std::uint64_t *ptrs, std::byte *,
                    detail::Copier &c) {
    Pack::refer(v.get(), ptrs, c, v.get());
  }
};

template <class T> struct Pack<Kiln::Lazy<T>> : detail::BoxPointer<T, false, true> {
  static void name(std::string &out) { detail::appendApplied<T>(out, "lazy"); }
  static void write(const Kiln::Lazy<T> &v, std::uint64_t *ptrs, std::byte *, detail::Copier &c) {
    if (!v.isEvaluated())
      throw Kiln::ErrorCall("compact: a Kiln::Lazy that is not evaluated cannot be copied");
    const T &x = v.force();
    Pack::refer(&x, ptrs, c, &x);
  }
};

template <class A, class B> struct Pack<std::pair<A, B>> {
  using Layout = detail::Composite<A, B>;
  static constexpr detail::Shape shape = Layout::layout.shape;
  using View = TupleView<A, B>;
  static void name(std::string &out) { detail::appendApplied<A, B>(out, "pair"); }
  static void describe(std::string &out) {
    out += '(';
    Pack<A>::describe(out);
    out += ',';
    Pack<B>::describe(out);
    out += ')';
  }
  static void slots(detail::SlotType *out) {
    detail::Parts<Layout, A, B>::slots(std::index_sequence_for<A, B>{}, out);
  }
  static void write(const std::pair<A, B> &v, std::uint64_t *ptrs, std::byte *raw,
                    detail::Copier &c) {
    detail::Parts<Layout, A, B>::write(std::index_sequence_for<A, B>{}, ptrs, raw, c, v.first,
                                       v.second);
  }
  static View view(const std::uint64_t *ptrs, const std::byte *raw) noexcept {
    return detail::ViewAccess::inlineView<View>(ptrs, raw);
  }
};

template <class... Ts> struct Pack<std::tuple<Ts...>> {
  using Layout = detail::Composite<Ts...>;
  static constexpr detail::Shape shape = Layout::layout.shape;
  using View = TupleView<Ts...>;
  static void name(std::string &out) { detail::appendApplied<Ts...>(out, "tuple"); }
  static void describe(std::string &out) {
    out += '(';
    bool first = true;
    ((out += first ? "" : ",", first = false, Pack<Ts>::describe(out)), ...);
    out += ')';
  }
  static void slots(detail::SlotType *out) {
    detail::Parts<Layout, Ts...>::slots(std::index_sequence_for<Ts...>{}, out);
  }
  static void write(const std::tuple<Ts...> &v, std::uint64_t *ptrs, std::byte *raw,
                    detail::Copier &c) {
    std::apply(
        [&](const Ts &...parts) {
          detail::Parts<Layout, Ts...>::write(std::index_sequence_for<Ts...>{}, ptrs, raw, c,
                                              parts...);
        },
        v);
  }
  static View view(const std::uint64_t *ptrs, const std::byte *raw) noexcept {
    return detail::ViewAccess::inlineView<View>(ptrs, raw);
  }
};

template <class R>
requires requires {
  Record<R>::fields;
}
struct Pack<R> {
  using Layout = typename detail::RecordComposite<R>::type;
  static constexpr detail::Shape shape = Layout::layout.shape;
  using View = RecordView<R>;
  static constexpr std::size_t count = Layout::count;
  static void name(std::string &out) { out += Record<R>::name; }
  static void describe(std::string &out) {
    out += Record<R>::name;
    out += '{';
    forEach([&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
      const auto &f = std::get<I>(Record<R>::fields);
      if (I != 0)
        out += ',';
      out += f.name;
      out += ':';
      Pack<typename Layout::template Type<I>>::describe(out);
    });
    out += '}';
  }
  static void slots(detail::SlotType *out) {
    forEach([&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
      Pack<typename Layout::template Type<I>>::slots(out + Layout::layout.ptrOffset[I]);
    });
  }
  static void write(const R &v, std::uint64_t *ptrs, std::byte *raw, detail::Copier &c) {
    forEach([&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
      Pack<typename Layout::template Type<I>>::write(v.*(std::get<I>(Record<R>::fields).member),
                                                     ptrs + Layout::layout.ptrOffset[I],
                                                     raw + Layout::layout.rawOffset[I], c);
    });
  }
  static View view(const std::uint64_t *ptrs, const std::byte *raw) noexcept {
    return detail::ViewAccess::inlineView<View>(ptrs, raw);
  }

private:
  template <class F> static void forEach(F &&f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (f(std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<count>{});
  }
};

} // namespace Kiln::Compact

#define KILN_COMPACT_DETAIL_PARENS ()
#define KILN_COMPACT_DETAIL_EXPAND(...)                                                            \
  KILN_COMPACT_DETAIL_EXPAND4(KILN_COMPACT_DETAIL_EXPAND4(KILN_COMPACT_DETAIL_EXPAND4(__VA_ARGS__)))
#define KILN_COMPACT_DETAIL_EXPAND4(...)                                                           \
  KILN_COMPACT_DETAIL_EXPAND3(KILN_COMPACT_DETAIL_EXPAND3(KILN_COMPACT_DETAIL_EXPAND3(__VA_ARGS__)))
#define KILN_COMPACT_DETAIL_EXPAND3(...)                                                           \
  KILN_COMPACT_DETAIL_EXPAND2(KILN_COMPACT_DETAIL_EXPAND2(KILN_COMPACT_DETAIL_EXPAND2(__VA_ARGS__)))
#define KILN_COMPACT_DETAIL_EXPAND2(...)                                                           \
  KILN_COMPACT_DETAIL_EXPAND1(KILN_COMPACT_DETAIL_EXPAND1(KILN_COMPACT_DETAIL_EXPAND1(__VA_ARGS__)))
#define KILN_COMPACT_DETAIL_EXPAND1(...) __VA_ARGS__
#define KILN_COMPACT_DETAIL_FIELDS(T, ...)                                                         \
  __VA_OPT__(KILN_COMPACT_DETAIL_EXPAND(KILN_COMPACT_DETAIL_FIELDS_STEP(T, __VA_ARGS__)))
#define KILN_COMPACT_DETAIL_FIELDS_STEP(T, f, ...)                                                 \
  ::Kiln::Compact::field(#f, &T::f)                                                                \
      __VA_OPT__(, KILN_COMPACT_DETAIL_FIELDS_AGAIN KILN_COMPACT_DETAIL_PARENS(T, __VA_ARGS__))
#define KILN_COMPACT_DETAIL_FIELDS_AGAIN() KILN_COMPACT_DETAIL_FIELDS_STEP

// Describes the record Type by the named members, in order (at global scope).
#define KILN_COMPACT_RECORD(Type, ...)                                                             \
  template <> struct Kiln::Compact::Record<Type> {                                                 \
    static constexpr const char *name = #Type;                                                     \
    static constexpr auto fields = std::make_tuple(KILN_COMPACT_DETAIL_FIELDS(Type, __VA_ARGS__)); \
  }
