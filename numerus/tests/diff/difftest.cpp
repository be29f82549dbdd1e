// Runs every function of the table over a pool of seeded random operands and
// prints the results, for check.py to recompute with Python's integers.
//
// Output: "pool N", then the N operands (signed hexadecimal); then for each
// function "fn <name>" and one result line per operand index i. The operands
// of case i are derived from pool entries i, j and k exactly as check.py
// derives them (see `Case`). Results are printed in hexadecimal by this
// program's own printer, which reads the limbs directly and prints "INVALID"
// for a result that is not in its proper form; failures print as
// "E:overflow", "E:underflow", "E:div0" and "E:call".
#include <Kiln/Integer/GMP/Internals.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace I = Kiln::Integer::GMP::Internals;
using I::BigNat;
using I::Integer;

constexpr std::uint64_t ones = ~std::uint64_t(0);

// splitmix64.
struct Random {
  // The whole state of the generator: the same seed gives the same numbers, and so the same pool.
  std::uint64_t state;
  std::uint64_t next() {
    // Advances the state and mixes a copy of it, so the mixing steps do not feed back into the
    // next call. Additions and products wrap modulo 2^64.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
};

// One random number in the forms the table needs. limbs comes first and the library builds
// magnitude and value from it in main; zero has no limbs and is not negative.
struct Operand {
  bool negative = false;
  std::vector<std::uint64_t> limbs; // normalised magnitude
  BigNat magnitude;
  Integer value;
};

// Draws a magnitude in one of three size classes: about 30% edge values, 45% of 1 to 3 limbs and
// 25% of 4 to 40 limbs. How many numbers are drawn depends on the class, so a change here alters
// the operands that follow for the same seed.
std::vector<std::uint64_t> randomMagnitude(Random &r) {
  const std::uint64_t kind = r.next() % 100;
  if (kind < 30) {
    // Chosen around the limits of the signed word and the limb, where forms change and carries
    // start. The exact powers of 2, 3 and 10 are the places where the digit count in those bases
    // goes up.
    static const std::vector<std::vector<std::uint64_t>> edges = {
        {},
        {1},
        {2},
        {3},
        {std::uint64_t(1) << 32},
        {0x7fffffffffffffff},
        {0x8000000000000000},
        {0x8000000000000001},
        {ones - 1},
        {ones},
        {0, 1},
        {1, 1},
        {ones, 0x7fffffffffffffff},
        {0, 0x8000000000000000},
        {ones, ones},
        {0, 0, 1},
        {1, 0, 1},
        {10000000000000000000u},
        {12157665459056928801u}, // 3^40
    };
    return edges[r.next() % edges.size()];
  }
  // Random sizes end at 4 + 36 = 40 limbs. The buffer in exportedAddr relies on that maximum, so
  // raising it here means enlarging the buffer too.
  const std::size_t n = kind < 75 ? 1 + r.next() % 3 : 4 + r.next() % 37;
  std::vector<std::uint64_t> ls(n);
  for (auto &l : ls)
    l = r.next();
  // Vary the top limb's size, keeping it non-zero.
  ls.back() >>= r.next() % 64;
  // The shift may clear the limb, as 5 >> 3 does. A zero top limb would break the normalised form
  // that byteCount and hexLimbs depend on.
  if (ls.back() == 0)
    ls.back() = 1;
  return ls;
}

// The little-endian bytes of a magnitude's limbs.
std::vector<std::uint8_t> limbBytes(const std::vector<std::uint64_t> &ls) {
  std::vector<std::uint8_t> bytes(ls.size() * 8);
  // An empty vector may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (!ls.empty())
    std::memcpy(bytes.data(), ls.data(), bytes.size());
  return bytes;
}

// Passes exactly the limbs stored as the count, so the range cases of byteArrayToBigNatRaw are
// left to its own entry in the table.
BigNat fromLimbs(const std::vector<std::uint64_t> &ls) {
  return I::byteArrayToBigNatRaw(I::ByteArray(limbBytes(ls)), static_cast<std::int64_t>(ls.size()));
}

constexpr char digitChars[] = "0123456789abcdef";

// Appends the 16 hexadecimal digits of a limb, or only its significant ones.
void appendLimb(std::string &s, std::uint64_t l, bool leading) {
  // Starts at the top digit. The search stops at shift 0, so a zero limb still prints one digit;
  // for 0x1f it stops at shift 4 and the digits are 1 and f.
  int shift = 60;
  if (!leading)
    while (shift > 0 && (l >> shift) == 0)
      shift -= 4;
  for (; shift >= 0; shift -= 4)
    s += digitChars[(l >> shift) & 15];
}

std::string hexLimbs(const std::uint64_t *p, std::size_t n) {
  if (n == 0)
    return "0";
  std::string s;
  s.reserve(16 * n);
  // Only the top limb drops its leading zeros. The others need all 16 digits to keep their place:
  // {5, 1} prints as 1 followed by 0000000000000005.
  appendLimb(s, p[n - 1], false);
  // The index is tested before it is decreased, so the unsigned counter ends cleanly at 0, and a
  // single limb gives no pass at all.
  for (std::size_t i = n - 1; i-- > 0;)
    appendLimb(s, p[i], true);
  return s;
}

// Points into the array's own bytes, so the array must outlive the pointer.
const std::uint64_t *limbData(const I::ByteArray &a) {
  return reinterpret_cast<const std::uint64_t *>(a.data());
}

// A proper magnitude consists of whole limbs with a non-zero top one, and zero is the empty array.
// The size is tested before the last limb is read, since an empty array has none.
bool properNat(const I::ByteArray &a) {
  return a.size() % 8 == 0 && (a.size() == 0 || limbData(a)[a.size() / 8 - 1] != 0);
}

std::string hex(const BigNat &n) {
  if (!properNat(n.raw))
    return "INVALID";
  return hexLimbs(limbData(n.raw), n.raw.size() / 8);
}

std::string hexWord(std::uint64_t w) {
  return hexLimbs(&w, w == 0 ? 0 : 1);
}

std::string hexInt(std::int64_t i) {
  const auto w = static_cast<std::uint64_t>(i);
  // The negation is done on the unsigned word because -i would overflow for the most negative
  // value. There 0 - 2^63 wraps to 2^63 and the text is -8000000000000000.
  return i < 0 ? "-" + hexWord(0 - w) : hexWord(w);
}

std::string hex(const Integer &i) {
  switch (i.form) {
  case Integer::Form::Small:
    return hexInt(i.small);
  case Integer::Form::BigPositive:
  case Integer::Form::BigNegative: {
    const std::size_t n = i.big.size() / 8;
    const bool positive = i.form == Integer::Form::BigPositive;
    // The largest magnitude that belongs in the small form: 2^63 - 1 for positive numbers, but
    // 2^63 for negative ones, since -2^63 is a signed word. A big form holding one limb up to this
    // limit is improper: positive 5 is INVALID, negative 2^63 + 1 is fine.
    const std::uint64_t limit = positive ? 0x7fffffffffffffff : 0x8000000000000000;
    // The order matters: n == 0 is ruled out before limb 0 is read.
    if (!properNat(i.big) || n == 0 || (n == 1 && limbData(i.big)[0] <= limit))
      return "INVALID";
    return (positive ? "" : "-") + hexLimbs(limbData(i.big), n);
  }
  }
  // Reached only when form holds none of the three values above.
  return "INVALID";
}

std::string bit(bool b) {
  return b ? "1" : "0";
}
std::string order(std::strong_ordering o) {
  return o < 0 ? "-1" : o > 0 ? "1" : "0";
}

// Two digits for each byte, in storage order and without dropping zeros, so the text shows where
// each byte lies.
std::string bytesHex(const std::uint8_t *p, std::size_t n) {
  std::string s;
  s.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    s += digitChars[p[i] >> 4];
    s += digitChars[p[i] & 15];
  }
  return s;
}

// The operands of case i, derived from pool entries i, j and k.
struct Case {
  // References into the pool, which must neither be resized nor destroyed while a case is in use.
  const Operand &x, &y, &z;
  std::uint64_t w;  // low word of |y|
  std::uint64_t w2; // a word mixed from c
  std::int64_t s;   // shift count or bit index
  std::uint64_t base;
  std::uint64_t c; // low word of |z|, for choices
};

std::uint64_t lowWord(const Operand &o) {
  return o.limbs.empty() ? 0 : o.limbs[0];
}

std::uint64_t baseFor(std::uint64_t c, std::uint64_t w) {
  static const std::uint64_t bases[] = {0,   1, 2, 3, 7, 10, 256, (std::uint64_t(1) << 32) + 15,
                                        ones};
  // 0 to 8 pick from the nine table entries, which include 0 and 1, the values too small to be a
  // base; 9 takes the operand word w instead.
  const std::uint64_t pick = c % 10;
  return pick < 9 ? bases[pick] : w;
}

using Fn = std::function<std::string(const Case &)>;

// Turns a failure into text, so that a case which throws still yields its one line and the lines
// stay in step with the operand index. An exception of another type is not caught here or in main
// and ends the program.
std::string run(const Fn &f, const Case &c) {
  try {
    return f(c);
  } catch (const I::ArithException &e) {
    switch (e.kind()) {
    case I::ArithError::Overflow:
      return "E:overflow";
    case I::ArithError::Underflow:
      return "E:underflow";
    case I::ArithError::DivideByZero:
      return "E:div0";
    }
    return "E:arith";
  } catch (const Kiln::ErrorCall &) {
    return "E:call";
  }
}

std::size_t byteCount(const Operand &o) {
  if (o.limbs.empty())
    return 0;
  // The leading zero bits of the top limb, divided by 8, are its unused whole bytes. For 2^64,
  // stored as {0, 1}, this gives 16 - 63 / 8 = 16 - 7 = 9. The builtin is undefined for 0, so zero
  // returns early and the top limb must not be 0.
  return o.limbs.size() * 8 - static_cast<std::size_t>(__builtin_clzll(o.limbs.back())) / 8;
}

// Taken from the mixed word, not from c or w, which already choose the offset and the room.
std::int64_t msbFlag(const Case &c) {
  return static_cast<std::int64_t>(c.w2 & 1);
}

// Exports into an array of one byte to spare, or one byte too few when
// w % 5 == 0, at offset c % 4: "count:bytes of the whole array".
template <class Write> std::string exportedArray(const Case &c, Write write) {
  const std::uint64_t offset = c.c % 4;
  // For 3 bytes at offset 2 the room is 6, one more than needed, and the short array has 4, one
  // too few. With x zero and offset 0 the room is 1, where subtracting 2 would wrap round, so the
  // size becomes 0.
  const std::size_t room = byteCount(c.x) + offset + 1;
  const I::MutableByteArray out(c.w % 5 == 0 ? (room < 2 ? 0 : room - 2) : room);
  const std::uint64_t count = write(out, offset, msbFlag(c));
  // The whole array is printed, so a byte changed outside the exported range shows in the result.
  return std::to_string(count) + ":" + bytesHex(out.data(), out.size());
}

// Exports to an address: "count:bytes written:the byte after them".
template <class Write> std::string exportedAddr(const Case &c, Write write) {
  // 344 bytes against at most 40 * 8 = 320 written, so there is always a byte after the number to
  // print. It should still be ee.
  std::vector<std::uint8_t> buf(41 * 8 + 16, 0xee);
  const std::uint64_t count = write(buf.data(), msbFlag(c));
  return std::to_string(count) + ":" + bytesHex(buf.data(), count) + ":" +
         bytesHex(buf.data() + count, 1);
}

// Imports from the bytes of |x|'s limbs, at offset c % 9 (possibly beyond
// them) and a count up to one beyond them.
template <class Import> auto importedArray(const Case &c, Import import) {
  const std::vector<std::uint8_t> bytes = limbBytes(c.x.limbs);
  // The count runs from 0 to one more than the number of bytes, so together with the offset some
  // ranges lie outside the array and the error becomes the result. The return type follows the
  // import, which selects the matching hex overload.
  return import(I::ByteArray(bytes), c.c % 9, c.w % (bytes.size() + 2), msbFlag(c));
}

// Imports from an address inside the bytes of |x|'s limbs.
template <class Import> auto importedAddr(const Case &c, Import import) {
  const std::vector<std::uint8_t> bytes = limbBytes(c.x.limbs);
  // A plain address carries no length to check against, so the range must be valid here. The
  // offset is cut to the end of the bytes and the count to what remains: with 8 bytes and offset 3
  // it runs from 0 to 5.
  const std::size_t offset = std::min<std::size_t>(c.c % 9, bytes.size());
  const std::size_t count = c.w % (bytes.size() - offset + 1);
  return import(bytes.data() + offset, count, msbFlag(c));
}

// The table is built on the first call and then reused. Its order is the order of the output, and
// each entry takes its operands from the case alone, so a result depends only on the operand index
// and the pool.
const std::vector<std::pair<const char *, Fn>> &functions() {
  static const std::vector<std::pair<const char *, Fn>> fs = {
      {"build", [](const Case &c) { return hex(c.x.value); }},
      {"zeroBigNat", [](const Case &) { return hex(I::zeroBigNat()); }},
      {"oneBigNat", [](const Case &) { return hex(I::oneBigNat()); }},
      {"plusBigNat",
       [](const Case &c) { return hex(I::plusBigNat(c.x.magnitude, c.y.magnitude)); }},
      {"timesBigNat",
       [](const Case &c) { return hex(I::timesBigNat(c.x.magnitude, c.y.magnitude)); }},
      {"quotBigNat",
       [](const Case &c) { return hex(I::quotBigNat(c.x.magnitude, c.y.magnitude)); }},
      {"remBigNat", [](const Case &c) { return hex(I::remBigNat(c.x.magnitude, c.y.magnitude)); }},
      {"quotRemBigNat",
       [](const Case &c) {
         const auto [q, r] = I::quotRemBigNat(c.x.magnitude, c.y.magnitude);
         return hex(q) + "," + hex(r);
       }},
      {"gcdBigNat", [](const Case &c) { return hex(I::gcdBigNat(c.x.magnitude, c.y.magnitude)); }},
      {"andBigNat", [](const Case &c) { return hex(I::andBigNat(c.x.magnitude, c.y.magnitude)); }},
      {"orBigNat", [](const Case &c) { return hex(I::orBigNat(c.x.magnitude, c.y.magnitude)); }},
      {"xorBigNat", [](const Case &c) { return hex(I::xorBigNat(c.x.magnitude, c.y.magnitude)); }},
      {"sqrBigNat", [](const Case &c) { return hex(I::sqrBigNat(c.x.magnitude)); }},
      {"minusBigNat",
       [](const Case &c) { return hex(I::minusBigNat(c.x.magnitude, c.y.magnitude)); }},
      {"plusBigNatWord", [](const Case &c) { return hex(I::plusBigNatWord(c.x.magnitude, c.w)); }},
      {"timesBigNatWord",
       [](const Case &c) { return hex(I::timesBigNatWord(c.x.magnitude, c.w)); }},
      {"quotBigNatWord", [](const Case &c) { return hex(I::quotBigNatWord(c.x.magnitude, c.w)); }},
      {"remBigNatWord",
       [](const Case &c) { return hexWord(I::remBigNatWord(c.x.magnitude, c.w)); }},
      {"quotRemBigNatWord",
       [](const Case &c) {
         const auto [q, r] = I::quotRemBigNatWord(c.x.magnitude, c.w);
         return hex(q) + "," + hexWord(r);
       }},
      {"gcdBigNatWord",
       [](const Case &c) { return hexWord(I::gcdBigNatWord(c.x.magnitude, c.w)); }},
      {"minusBigNatWord",
       [](const Case &c) { return hex(I::minusBigNatWord(c.x.magnitude, c.w)); }},
      {"shiftLBigNat", [](const Case &c) { return hex(I::shiftLBigNat(c.x.magnitude, c.s)); }},
      {"shiftRBigNat", [](const Case &c) { return hex(I::shiftRBigNat(c.x.magnitude, c.s)); }},
      {"setBitBigNat", [](const Case &c) { return hex(I::setBitBigNat(c.x.magnitude, c.s)); }},
      {"clearBitBigNat", [](const Case &c) { return hex(I::clearBitBigNat(c.x.magnitude, c.s)); }},
      {"complementBitBigNat",
       [](const Case &c) { return hex(I::complementBitBigNat(c.x.magnitude, c.s)); }},
      {"bitBigNat", [](const Case &c) { return hex(I::bitBigNat(c.s)); }},
      {"testBitBigNat", [](const Case &c) { return bit(I::testBitBigNat(c.x.magnitude, c.s)); }},
      {"popCountBigNat", [](const Case &c) { return hexInt(I::popCountBigNat(c.x.magnitude)); }},
      {"sizeofBigNatRaw", [](const Case &c) { return hexInt(I::sizeofBigNatRaw(c.x.magnitude)); }},
      {"indexBigNatRaw",
       [](const Case &c) {
         // The index may equal the limb count, one past the end, so the failure is exercised too.
         // For zero that is the only index there is.
         const auto i = static_cast<std::int64_t>(lowWord(c.y) % (c.x.limbs.size() + 1));
         return hexWord(I::indexBigNatRaw(c.x.magnitude, i));
       }},
      {"isZeroBigNat", [](const Case &c) { return bit(I::isZeroBigNat(c.x.magnitude)); }},
      {"compareBigNat",
       [](const Case &c) { return order(I::compareBigNat(c.x.magnitude, c.y.magnitude)); }},
      {"compareBigNatWord",
       [](const Case &c) { return order(I::compareBigNatWord(c.x.magnitude, c.w)); }},
      {"eqBigNat",
       [](const Case &c) {
         // Two random operands are seldom equal, so when c is a multiple of 4 the other side is a
         // second copy of x, built separately. The conditional yields a temporary, and binding it
         // to the const reference keeps it alive for the call.
         const BigNat &other = c.c % 4 == 0 ? fromLimbs(c.x.limbs) : c.y.magnitude;
         return bit(I::eqBigNat(c.x.magnitude, other));
       }},
      {"eqBigNatRaw",
       [](const Case &c) {
         const BigNat &other = c.c % 4 == 0 ? fromLimbs(c.x.limbs) : c.y.magnitude;
         return hexInt(I::eqBigNatRaw(c.x.magnitude, other));
       }},
      {"eqBigNatWord",
       [](const Case &c) {
         // Every third value of c compares x with its own low word, which is equal when x has at
         // most one limb and otherwise differs only in the upper limbs.
         return bit(I::eqBigNatWord(c.x.magnitude, c.c % 3 == 0 ? lowWord(c.x) : c.w));
       }},
      {"eqBigNatWordRaw",
       [](const Case &c) {
         return hexInt(I::eqBigNatWordRaw(c.x.magnitude, c.c % 3 == 0 ? lowWord(c.x) : c.w));
       }},
      {"gtBigNatWordRaw",
       [](const Case &c) {
         return hexInt(I::gtBigNatWordRaw(c.x.magnitude, c.c % 3 == 0 ? lowWord(c.x) : c.w));
       }},
      {"isValidBigNatRaw",
       [](const Case &c) { return hexInt(I::isValidBigNatRaw(c.x.magnitude)); }},
      {"isValidIntegerRaw", [](const Case &c) { return hexInt(I::isValidIntegerRaw(c.x.value)); }},
      {"wordToBigNat", [](const Case &c) { return hex(I::wordToBigNat(c.w)); }},
      {"wordToBigNat2", [](const Case &c) { return hex(I::wordToBigNat2(c.w, c.w2)); }},
      {"bigNatToInt", [](const Case &c) { return hexInt(I::bigNatToInt(c.x.magnitude)); }},
      {"bigNatToWord", [](const Case &c) { return hexWord(I::bigNatToWord(c.x.magnitude)); }},
      {"byteArrayToBigNatRaw",
       [](const Case &c) {
         // An extra limb w is stored above x, and the count runs from 0 to one more than the limbs
         // stored. For x of two limbs, three are stored and the count is 0 to 4, so it can cut the
         // number, take it all or reach beyond it.
         std::vector<std::uint64_t> ls = c.x.limbs;
         ls.push_back(c.w);
         const auto count = static_cast<std::int64_t>(c.c % (c.x.limbs.size() + 3));
         const std::vector<std::uint8_t> bytes = limbBytes(ls);
         return hex(I::byteArrayToBigNatRaw(I::ByteArray(bytes), count));
       }},
      {"bigNatToInteger", [](const Case &c) { return hex(I::bigNatToInteger(c.x.magnitude)); }},
      {"bigNatToNegInteger",
       [](const Case &c) { return hex(I::bigNatToNegInteger(c.x.magnitude)); }},
      {"wordToNegInteger", [](const Case &c) { return hex(I::wordToNegInteger(c.w)); }},
      {"gcdInteger", [](const Case &c) { return hex(I::gcdInteger(c.x.value, c.y.value)); }},
      {"lcmInteger", [](const Case &c) { return hex(I::lcmInteger(c.x.value, c.y.value)); }},
      {"sqrInteger", [](const Case &c) { return hex(I::sqrInteger(c.x.value)); }},
      {"gcdExtInteger",
       [](const Case &c) {
         const auto [g, s] = I::gcdExtInteger(c.x.value, c.y.value);
         return hex(g) + "," + hex(s);
       }},
      {"sizeInBaseInteger",
       [](const Case &c) { return hexWord(I::sizeInBaseInteger(c.x.value, c.base)); }},
      {"sizeInBaseBigNat",
       [](const Case &c) { return hexWord(I::sizeInBaseBigNat(c.x.magnitude, c.base)); }},
      {"sizeInBaseWordRaw",
       [](const Case &c) { return hexWord(I::sizeInBaseWordRaw(c.w, c.base)); }},
      {"recipModInteger",
       [](const Case &c) { return hex(I::recipModInteger(c.x.value, c.z.value)); }},
      {"powModInteger",
       [](const Case &c) {
         // The exponent: y truncated to its two low limbs, keeping its sign.
         std::vector<std::uint64_t> ls(
             c.y.limbs.begin(),
             c.y.limbs.begin() +
                 static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, c.y.limbs.size())));
         // Cutting can leave zero limbs on top: {0, 0, 1} becomes {0, 0}, so a non-zero y may give
         // the exponent 0.
         const BigNat e = fromLimbs(ls);
         const Integer exponent = c.y.negative ? I::bigNatToNegInteger(e) : I::bigNatToInteger(e);
         return hex(I::powModInteger(c.x.value, exponent, c.z.value));
       }},
      {"exportBigNatToMutableByteArray",
       [](const Case &c) {
         // The lambda receives the array, offset and byte order that exportedArray picked, so both
         // array exports face the same situations for a case.
         return exportedArray(
             c, [&](const I::MutableByteArray &out, std::uint64_t offset, std::int64_t msb) {
               return I::exportBigNatToMutableByteArray(c.x.magnitude, out, offset, msb);
             });
       }},
      {"exportIntegerToMutableByteArray",
       [](const Case &c) {
         return exportedArray(
             c, [&](const I::MutableByteArray &out, std::uint64_t offset, std::int64_t msb) {
               return I::exportIntegerToMutableByteArray(c.x.value, out, offset, msb);
             });
       }},
      {"exportBigNatToAddr",
       [](const Case &c) {
         return exportedAddr(c, [&](std::uint8_t *p, std::int64_t msb) {
           return I::exportBigNatToAddr(c.x.magnitude, p, msb);
         });
       }},
      {"exportIntegerToAddr",
       [](const Case &c) {
         return exportedAddr(c, [&](std::uint8_t *p, std::int64_t msb) {
           return I::exportIntegerToAddr(c.x.value, p, msb);
         });
       }},
      {"importBigNatFromByteArray",
       [](const Case &c) { return hex(importedArray(c, I::importBigNatFromByteArray)); }},
      {"importIntegerFromByteArray",
       [](const Case &c) { return hex(importedArray(c, I::importIntegerFromByteArray)); }},
      {"importBigNatFromAddr",
       [](const Case &c) { return hex(importedAddr(c, I::importBigNatFromAddr)); }},
      {"importIntegerFromAddr",
       [](const Case &c) { return hex(importedAddr(c, I::importIntegerFromAddr)); }},
  };
  return fs;
}

} // namespace

int main(int argc, char **argv) {
  // Text that is not a number gives 0. The pool is then empty and the loops over it make no pass,
  // so the remainders by count are never computed.
  const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  Random random{argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0x6e756d65};

  std::vector<Operand> pool(count);
  std::printf("pool %zu\n", count);
  for (Operand &o : pool) {
    o.limbs = randomMagnitude(random);
    // The test for zero comes first, so zero has no sign and draws no random number for one. The
    // draws happen in a fixed order, magnitude and then sign, which keeps a seed's pool
    // reproducible.
    o.negative = !o.limbs.empty() && (random.next() & 1) != 0;
    o.magnitude = fromLimbs(o.limbs);
    o.value = o.negative ? I::bigNatToNegInteger(o.magnitude) : I::bigNatToInteger(o.magnitude);
    // Printed from the limbs drawn here, not from the library's numbers, so a fault in building a
    // number shows as a wrong result and not as a different operand.
    std::printf("%s%s\n", o.negative ? "-" : "", hexLimbs(o.limbs.data(), o.limbs.size()).c_str());
  }

  std::string out;
  for (const auto &[name, f] : functions()) {
    std::printf("fn %s\n", name);
    for (std::size_t i = 0; i < count; ++i) {
      const Operand &x = pool[i];
      // The multipliers spread the partners over the pool. With 10000 operands, case 3 takes y
      // from 23758 % 10000 = 3758 and z from 314189 % 10000 = 4189. The same formulas must be used
      // wherever the results are recomputed.
      const Operand &y = pool[(i * 7919 + 1) % count];
      const Operand &z = pool[(i * 104729 + 2) % count];
      const std::uint64_t w = lowWord(y), c = lowWord(z);
      // Mostly a count from 0 to 2999, and from -1 to -1000 when c is a multiple of 50, which
      // includes each z whose low limb is 0. The cast comes before the minus sign so that the
      // negation is done on a signed value.
      const std::int64_t s = c % 50 == 0 ? -static_cast<std::int64_t>(w % 1000) - 1
                                         : static_cast<std::int64_t>(w % 3000);
      // Derived from c by a wrapping product, so no further random number is drawn. The shift
      // brings higher bits of the product down, the lowest of which serves as the byte order flag.
      const std::uint64_t w2 = (c * 0x9e3779b97f4a7c15) >> 7;
      const Case k{x, y, z, w, w2, s, baseFor(c, w), c};
      out = run(f, k);
      out += '\n';
      std::fwrite(out.data(), 1, out.size(), stdout);
    }
  }
  std::printf("end\n");
  // Output still in the buffer may fail to be written, for example on a full disk; the exit status
  // then says that the results are incomplete.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
